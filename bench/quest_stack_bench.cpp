// The quest stack's run against the script calls it ends in:
//   BM_QuestStackRun            1,000 commands "f" pushed untimed, request
//                               1,000, then one run: each command taken off
//                               the stack, made the current command and run
//                               as "quest_f"
//       /_Baseline_RawCall      1,000 raw calls of the same empty function
//                               on the same state (lua_getglobal and
//                               lua_pcall)
// script_call_log and the runtime's "debug" are off in both; the run
// should stay within 2x of the baseline.
#include <benchmark/benchmark.h>

#include <memory>

extern "C" {
#include <lua.h>
}

#include "app/application.h"
#include "bench/bench_support.h"
#include "core/debug_switches.h"
#include "logic/quest_logic.h"
#include "script/script_engine.h"
#include "script/script_variables.h"

namespace {

constexpr int kQuestBenchCommands = 1000;

const char kQuestBenchScript[] = "function quest_f() end\n";

class QuestBenchHost {
 public:
  QuestBenchHost() {
    setDebugSwitches(0);
    g_scriptEngine->setResourceReader(&m_scripts);
    g_scriptVariables->loadDefaults();
    m_ready = g_scriptEngine->open() && g_questLogic;
    if (m_ready) g_questLogic->flags = 0;
  }
  bool ready() const { return m_ready; }

 private:
  Application m_app;
  BenchScriptSource m_scripts{kQuestBenchScript};
  bool m_ready = false;
};

QuestBenchHost* questHost(benchmark::State& state) {
  static std::unique_ptr<QuestBenchHost> made = std::make_unique<QuestBenchHost>();
  if (!made->ready()) {
    state.SkipWithError("the script engine did not open");
    return nullptr;
  }
  return made.get();
}

void BM_QuestStackRun(benchmark::State& state) {
  if (!questHost(state)) return;
  QuestStack& stack = g_questLogic->stack;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kQuestBenchCommands; ++i) stack.pushCommand("f", "a", nullptr, nullptr);
    stack.request = kQuestBenchCommands;
    state.ResumeTiming();
    benchmark::DoNotOptimize(g_questLogic->run());
  }
  state.counters["left"] = double(stack.commands.size());
}
BENCHMARK(BM_QuestStackRun)->Unit(benchmark::kMicrosecond);

void BM_QuestStackRun_Baseline_RawCall(benchmark::State& state) {
  if (!questHost(state)) return;
  lua_State* lua = g_scriptEngine->state();
  int failed = 0;
  for (auto _ : state) {
    for (int i = 0; i < kQuestBenchCommands; ++i) {
      lua_getglobal(lua, "quest_f");
      if (lua_pcall(lua, 0, 0, 0) != 0) {
        lua_pop(lua, 1);
        ++failed;
      }
    }
  }
  if (failed > 0) state.SkipWithError("a call did not reach the script");
}
BENCHMARK(BM_QuestStackRun_Baseline_RawCall)->Unit(benchmark::kMicrosecond);

}  // namespace
