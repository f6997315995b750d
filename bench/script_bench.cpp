// Script calls against the raw Lua calls they stand for: one call by name
// with two string arguments, and a drain of a thousand queued calls. Every
// pair runs the same script function on the same state.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/application.h"
#include "bench/bench_support.h"
#include "core/debug_switches.h"
#include "core/memory_stream.h"
#include "script/script_call.h"
#include "script/script_engine.h"
#include "script/script_variables.h"

extern "C" {
#include <lua.h>
}

namespace {

constexpr int kQueuedCalls = 1000;

// The one script: a function that looks at both its arguments and counts
// the calls that reached it.
const char kScript[] =
    "hits = 0\n"
    "function touch(a, b)\n"
    "  if #a + #b > 0 then hits = hits + 1 end\n"
    "end\n";

// An application object with its script engine opened on the script above,
// made once for the whole program.
class BenchHost {
 public:
  BenchHost() {
    setDebugSwitches(0);
    g_scriptEngine->setResourceReader(&m_scripts);
    g_scriptVariables->loadDefaults();
    m_opened = g_scriptEngine->open();
  }
  bool opened() const { return m_opened; }
  ScriptContext& context() { return g_scriptEngine->context(); }
  lua_State* state() { return g_scriptEngine->state(); }

  double hits() {
    lua_getglobal(state(), "hits");
    const double value = lua_tonumber(state(), -1);
    lua_pop(state(), 1);
    return value;
  }

 private:
  Application m_app;
  BenchScriptSource m_scripts{kScript};
  bool m_opened = false;
};

BenchHost* host(benchmark::State& state) {
  static std::unique_ptr<BenchHost> made = std::make_unique<BenchHost>();
  if (!made->opened()) {
    state.SkipWithError("the script engine did not open");
    return nullptr;
  }
  return made.get();
}

ScriptCall touchCall() {
  ScriptCall call;
  call.initNoArgs("touch", 0.0f);
  call.addArgument("left");
  call.addArgument("right");
  call.setLabel("bench");
  return call;
}

void rawTouch(lua_State* state) {
  lua_getglobal(state, "touch");
  lua_pushstring(state, "left");
  lua_pushstring(state, "right");
  if (lua_pcall(state, 2, 0, 0) != 0) lua_pop(state, 1);
}

// Fails the run unless every measured call reached the script.
void checkHits(benchmark::State& state, BenchHost& bench, double before, double expected) {
  if (bench.hits() - before != expected) state.SkipWithError("not every call reached the script");
}

void perCall(benchmark::State& state, int callsPerIteration) {
  state.counters["per_call"] =
      benchmark::Counter(double(state.iterations()) * callsPerIteration,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Invoke(benchmark::State& state) {
  BenchHost* bench = host(state);
  if (!bench) return;
  const ScriptCall call = touchCall();
  ScriptContext& context = bench->context();
  const double before = bench->hits();
  for (auto _ : state) benchmark::DoNotOptimize(call.invoke(context));
  checkHits(state, *bench, before, double(state.iterations()));
}
BENCHMARK(BM_Invoke);

void BM_Invoke_Baseline_RawCall(benchmark::State& state) {
  BenchHost* bench = host(state);
  if (!bench) return;
  lua_State* lua = bench->state();
  const double before = bench->hits();
  for (auto _ : state) rawTouch(lua);
  checkHits(state, *bench, before, double(state.iterations()));
}
BENCHMARK(BM_Invoke_Baseline_RawCall);

void BM_Drain1000(benchmark::State& state) {
  BenchHost* bench = host(state);
  if (!bench) return;
  const ScriptCall call = touchCall();
  ScriptContext& context = bench->context();
  const double before = bench->hits();
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kQueuedCalls; ++i) context.queueCall(call);
    state.ResumeTiming();
    benchmark::DoNotOptimize(context.runDueCalls());
  }
  checkHits(state, *bench, before, double(state.iterations()) * kQueuedCalls);
  if (context.pendingCount() != 0) state.SkipWithError("calls were left in the queue");
  perCall(state, kQueuedCalls);
}
BENCHMARK(BM_Drain1000);

void BM_Drain1000_Baseline_RawCalls(benchmark::State& state) {
  BenchHost* bench = host(state);
  if (!bench) return;
  lua_State* lua = bench->state();
  const double before = bench->hits();
  for (auto _ : state) {
    // Paused and resumed as the drain is, so both carry the same overhead.
    state.PauseTiming();
    state.ResumeTiming();
    for (int i = 0; i < kQueuedCalls; ++i) rawTouch(lua);
  }
  checkHits(state, *bench, before, double(state.iterations()) * kQueuedCalls);
  perCall(state, kQueuedCalls);
}
BENCHMARK(BM_Drain1000_Baseline_RawCalls);

}  // namespace
