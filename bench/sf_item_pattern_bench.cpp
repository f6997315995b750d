// Item name patterns against the library calls they are made of:
//   BM_FindByPattern           `SFModuleScript::findByPattern` with five
//                              patterns over a module of 200 items
//       /_Baseline_Xpressive   the same five patterns translated, each
//                              `sregex::compile`d and `regex_match`ed
//                              against the same 200 names in a vector
// Both compile one expression per pattern and call, so the library calls
// are the floor; the selection should stay within 1.5x of it. The counter
// selected is the number of entries one call gives.
#include <benchmark/benchmark.h>

#include <boost/xpressive/xpressive_dynamic.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/debug_switches.h"
#include "modules/sf_item_patterns.h"
#include "modules/sf_module_script_manager.h"
#include "platform/text.h"
#include "ui/still_frame_script_data_item.h"

namespace {

constexpr int kPatternBenchItems = 200;

const std::vector<std::string>& patternBenchPatterns() {
  static const std::vector<std::string> patterns = {"btn_*", "icon?", "*_ok", "Label_1*",
                                                    "panel.?"};
  return patterns;
}

// An application and a module "m" with 200 items of five kinds of names.
class PatternBenchHost {
 public:
  PatternBenchHost() {
    setDebugSwitches(0);
    if (!g_sfModules) return;
    SFModuleDataHeader data;
    data.codeName = "m";
    data.className = "cls";
    SFModule* module = g_sfModules->openWithData("m", std::move(data));
    if (!module) return;
    script = &module->script();
    const char* kinds[] = {"btn_%d", "icon%d", "page%d_ok", "label_%d", "panel.%d"};
    for (int i = 0; i < kPatternBenchItems; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, kinds[i % 5], i / 5);
      StillFrameScriptDataItem* item = script->createItem(name);
      if (!item) return;
      names.push_back(item->name);
    }
    m_ready = true;
  }
  ~PatternBenchHost() {
    if (g_sfModules) g_sfModules->deleteAll();
  }
  bool ready() const { return m_ready; }

  SFModuleScript* script = nullptr;
  std::vector<std::string> names;

 private:
  Application m_app;
  bool m_ready = false;
};

PatternBenchHost* patternHost(benchmark::State& state) {
  static std::unique_ptr<PatternBenchHost> made = std::make_unique<PatternBenchHost>();
  if (!made->ready()) {
    state.SkipWithError("the module or its items could not be made");
    return nullptr;
  }
  return made.get();
}

void BM_FindByPattern(benchmark::State& state) {
  PatternBenchHost* host = patternHost(state);
  if (!host) return;
  size_t selected = 0;
  for (auto _ : state) {
    const std::vector<StillFrameScriptDataItem*>& list =
        host->script->findByPattern(patternBenchPatterns());
    selected = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["selected"] = double(selected);
}
BENCHMARK(BM_FindByPattern)->Unit(benchmark::kMicrosecond);

void BM_FindByPattern_Baseline_Xpressive(benchmark::State& state) {
  PatternBenchHost* host = patternHost(state);
  if (!host) return;
  std::vector<const std::string*> list;
  for (auto _ : state) {
    list.clear();
    for (const std::string& pattern : patternBenchPatterns()) {
      const std::string text = platform::lowerAnsi("m:" + pattern);
      const boost::xpressive::sregex expression =
          boost::xpressive::sregex::compile(translateItemPattern(text));
      const size_t before = list.size();
      for (const std::string& name : host->names) {
        if (boost::xpressive::regex_match(name, expression)) list.push_back(&name);
      }
      if (list.size() == before) list.push_back(nullptr);
    }
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["selected"] = double(list.size());
}
BENCHMARK(BM_FindByPattern_Baseline_Xpressive)->Unit(benchmark::kMicrosecond);

}  // namespace
