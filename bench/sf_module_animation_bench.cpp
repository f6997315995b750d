// Module animations against the library calls their step is made of:
//   BM_SFModuleAnimations        ten `SFModuleScript::update`s at frame time
//                                0 of a module with ten smoothed animations
//                                held at f = 0.25 (both frames' items exist,
//                                nothing is created or deleted)
//       /_Baseline_LibraryCalls  per animation and update: its path
//                                translated, `sregex::compile`d and
//                                `regex_match`ed over the root's groups,
//                                the twenty layer-name formats and
//                                bisections, two `evaluateEasing` calls and
//                                two alpha writes on items found before
// The library calls are the floor; the updates should stay within 2x of it.
// The counter items is the module's item count (two per animation).
#include <benchmark/benchmark.h>

#include <boost/xpressive/xpressive_dynamic.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/debug_switches.h"
#include "modules/sf_item_patterns.h"
#include "modules/sf_module_data_group.h"
#include "modules/sf_module_script_manager.h"
#include "ui/still_frame_easing.h"
#include "ui/still_frame_script_data_item.h"

namespace {

constexpr int kAnimBenchCount = 10;
constexpr int kAnimBenchFrames = 4;
constexpr int kAnimBenchUpdates = 10;

// An application and an awake module "m" whose root holds the groups g0
// to g9, each with the frames 0, f1, f2, f3; animation a<i> plays group
// g<i> smoothed at 1 fps, a quarter into its first frame.
class AnimBenchHost {
 public:
  AnimBenchHost() {
    setDebugSwitches(0);
    if (!g_sfModules) return;
    SFModuleDataHeader data;
    data.codeName = "m";
    data.className = "cls";
    for (int g = 0; g < kAnimBenchCount; ++g) {
      auto group = std::make_unique<SFModuleDataGroup>();
      group->name = "g" + std::to_string(g);
      for (int f = 0; f < kAnimBenchFrames; ++f) {
        auto layer = std::make_unique<ZelkSFLayer>();
        layer->id = f == 0 ? "0" : "f" + std::to_string(f);
        layer->mainImage.texture = "frame";
        layer->mainImage.w = 16;
        layer->mainImage.h = 16;
        group->indexArray.push_back(f);
        group->layers.push_back(std::move(layer));
      }
      data.root->children.push_back(std::move(group));
    }
    SFModule* module = g_sfModules->openWithData("m", std::move(data));
    if (!module) return;
    script = &module->script();
    script->show(false, true);
    for (int a = 0; a < kAnimBenchCount; ++a) {
      const std::string id = "a" + std::to_string(a), path = "g" + std::to_string(a);
      script->createAnimation(id.c_str(), path.c_str(), "Quadratic.EaseInOut");
      if (!script->playAnimation(id.c_str(), path.c_str(), 0, 1.0f, "f", true)) return;
    }
    // A quarter into frame 0: frame 0 fades out, frame 1 in.
    script->update(0.25, 0.0);
    for (int a = 0; a < kAnimBenchCount; ++a) {
      const std::string tag = "@a" + std::to_string(a);
      StillFrameScriptDataItem* current = script->findItem(tag.c_str());
      StillFrameScriptDataItem* next = script->findItem(("tgt_" + tag).c_str());
      if (!current || !next) return;
      pairs.push_back({current, next});
    }
    m_ready = script->items().size() == size_t(2 * kAnimBenchCount);
  }
  ~AnimBenchHost() {
    if (g_sfModules) g_sfModules->deleteAll();
  }
  bool ready() const { return m_ready; }

  struct Pair {
    StillFrameScriptDataItem* current;
    StillFrameScriptDataItem* next;
  };
  SFModuleScript* script = nullptr;
  std::vector<Pair> pairs;

 private:
  Application m_app;
  bool m_ready = false;
};

AnimBenchHost* animHost(benchmark::State& state) {
  static std::unique_ptr<AnimBenchHost> made = std::make_unique<AnimBenchHost>();
  if (!made->ready()) {
    state.SkipWithError("the module or its animations could not be made");
    return nullptr;
  }
  return made.get();
}

void BM_SFModuleAnimations(benchmark::State& state) {
  AnimBenchHost* host = animHost(state);
  if (!host) return;
  for (auto _ : state) {
    for (int u = 0; u < kAnimBenchUpdates; ++u) host->script->update(0.0, 0.0);
    benchmark::DoNotOptimize(host->script->items().data());
  }
  state.counters["items"] = double(host->script->items().size());
}
BENCHMARK(BM_SFModuleAnimations)->Unit(benchmark::kMicrosecond);

void BM_SFModuleAnimations_Baseline_LibraryCalls(benchmark::State& state) {
  AnimBenchHost* host = animHost(state);
  if (!host) return;
  SFModuleDataGroup* root = host->script->module().dataEntry().header()->root.get();
  const int blend = easingIndex("Quadratic.EaseInOut");
  char name[64];
  std::string key;
  for (auto _ : state) {
    for (int u = 0; u < kAnimBenchUpdates; ++u) {
      for (int a = 0; a < kAnimBenchCount; ++a) {
        const std::string path = "g" + std::to_string(a);
        const boost::xpressive::sregex expression =
            boost::xpressive::sregex::compile(translateItemPattern(path, 127));
        SFModuleDataGroup* group = nullptr;
        for (const auto& child : root->children) {
          if (boost::xpressive::regex_match(child->name, expression) && !group) {
            group = child.get();
          }
        }
        if (!group) continue;
        for (int frame = 1; frame >= 0; --frame) {
          for (int sub = -1; sub < 9; ++sub) {
            if (sub < 0) {
              std::snprintf(name, sizeof name, "%s%i", frame ? "f" : "", frame);
            } else {
              std::snprintf(name, sizeof name, "%s%i_%i", frame ? "f" : "", frame, sub);
            }
            key.assign(name);
            benchmark::DoNotOptimize(group->findLayer(key));
          }
        }
        host->pairs[size_t(a)].next->colour[3] = evaluateEasing(blend, 0.25f, 0.0f, 1.0f, 1.0f);
        host->pairs[size_t(a)].current->colour[3] = evaluateEasing(blend, 0.25f, 1.0f, -1.0f, 1.0f);
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["items"] = double(host->script->items().size());
}
BENCHMARK(BM_SFModuleAnimations_Baseline_LibraryCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
