// Module signals against the script calls they end in:
//   BM_SFModuleSignals           1,000 signals from a child module, queued
//                                untimed, then one `dispatchSignals` that
//                                routes each to its owner's handler
//                                "hello__Owner" (the routing walk, the
//                                handler-name forming and the boolean call)
//       /_Baseline_RawCalls      1,000 raw calls of that handler by name
//                                (lua_getglobal, the two module objects
//                                from the registry, the string, lua_pcall
//                                and the boolean read) with the same three
//                                arguments
//   BM_SFModuleSignals_LuabindCalls the same 1,000 calls through
//                                luabind::call_function, as the dispatch
//                                makes them: the floor of a call through the
//                                binding library
// sfmodule_log is off in both; the dispatch should stay within 2x of the
// baseline. The counter hits is the handler's count of calls per pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/application.h"
#include "bench/bench_support.h"
#include "core/debug_switches.h"
#include "core/memory_stream.h"
#include "modules/sf_module_script_manager.h"
#include "script/lua_binding.h"
#include "script/script_engine.h"
#include "script/script_sources.h"
#include "script/script_variables.h"

namespace {

constexpr int kSignalBenchCount = 1000;

const char kSignalBenchScript[] =
    "hits = 0\n"
    "function hello__Owner(self, sender, arg)\n"
    "  if sender ~= nil and #arg > 0 then hits = hits + 1 end\n"
    "  return true\n"
    "end\n";

// An application with its script engine open, an awake owner module "o"
// of class "Owner" and its awake child "c".
class SignalBenchHost {
 public:
  SignalBenchHost() {
    setDebugSwitches(0);
    g_scriptEngine->setResourceReader(&m_scripts);
    g_scriptVariables->loadDefaults();
    if (!g_scriptEngine->open() || !g_sfModules) return;
    for (const char* name : {"o", "c"}) {
      SFModuleDataHeader data;
      data.codeName = name;
      data.className = *name == 'o' ? "Owner" : "Child";
      g_sfModules->provideData(name, std::move(data));
    }
    SFModule* owner = g_sfModules->open("o", true);
    child = owner ? owner->script().openChild("c") : nullptr;
    if (!child) return;
    this->owner = &owner->script();
    this->owner->show(false, true);
    child->show(false, true);
    m_ready = true;
  }
  ~SignalBenchHost() {
    if (g_sfModules) g_sfModules->deleteAll();
  }
  bool ready() const { return m_ready; }
  lua_State* state() { return g_scriptEngine->state(); }
  double takeHits() {
    lua_getglobal(state(), "hits");
    const double value = lua_tonumber(state(), -1);
    lua_pop(state(), 1);
    lua_pushnumber(state(), 0);
    lua_setglobal(state(), "hits");
    return value;
  }

  SFModuleScript* owner = nullptr;
  SFModuleScript* child = nullptr;

 private:
  Application m_app;
  BenchScriptSource m_scripts{kSignalBenchScript};
  bool m_ready = false;
};

SignalBenchHost* signalHost(benchmark::State& state) {
  static std::unique_ptr<SignalBenchHost> made = std::make_unique<SignalBenchHost>();
  if (!made->ready()) {
    state.SkipWithError("the script engine or the modules did not open");
    return nullptr;
  }
  return made.get();
}

void BM_SFModuleSignals(benchmark::State& state) {
  SignalBenchHost* host = signalHost(state);
  if (!host) return;
  double hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kSignalBenchCount; ++i) g_sfModules->signal("c", "hello", "x");
    state.ResumeTiming();
    benchmark::DoNotOptimize(g_sfModules->dispatchSignals(1));
    state.PauseTiming();
    hits = host->takeHits();
    state.ResumeTiming();
  }
  state.counters["hits"] = hits;
}
BENCHMARK(BM_SFModuleSignals)->Unit(benchmark::kMicrosecond);

void BM_SFModuleSignals_Baseline_RawCalls(benchmark::State& state) {
  SignalBenchHost* host = signalHost(state);
  if (!host) return;
  lua_State* lua = host->state();
  // The module objects as Lua values, made once before the timing.
  luabind::object(lua, host->owner).push(lua);
  const int ownerRef = luaL_ref(lua, LUA_REGISTRYINDEX);
  luabind::object(lua, host->child).push(lua);
  const int childRef = luaL_ref(lua, LUA_REGISTRYINDEX);
  double hits = 0;
  int failed = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSignalBenchCount; ++i) {
      lua_getglobal(lua, "hello__Owner");
      lua_rawgeti(lua, LUA_REGISTRYINDEX, ownerRef);
      lua_rawgeti(lua, LUA_REGISTRYINDEX, childRef);
      lua_pushstring(lua, "x");
      if (lua_pcall(lua, 3, 1, 0) != 0) ++failed;
      benchmark::DoNotOptimize(lua_toboolean(lua, -1));
      lua_pop(lua, 1);
    }
    state.PauseTiming();
    hits = host->takeHits();
    state.ResumeTiming();
  }
  luaL_unref(lua, LUA_REGISTRYINDEX, ownerRef);
  luaL_unref(lua, LUA_REGISTRYINDEX, childRef);
  if (failed > 0) state.SkipWithError("a call did not reach the handler");
  state.counters["hits"] = hits;
}
BENCHMARK(BM_SFModuleSignals_Baseline_RawCalls)->Unit(benchmark::kMicrosecond);

void BM_SFModuleSignals_LuabindCalls(benchmark::State& state) {
  SignalBenchHost* host = signalHost(state);
  if (!host) return;
  double hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSignalBenchCount; ++i) {
      benchmark::DoNotOptimize(
          luabind::call_function<bool>(host->state(), "hello__Owner", host->owner, host->child, "x"));
    }
    state.PauseTiming();
    hits = host->takeHits();
    state.ResumeTiming();
  }
  state.counters["hits"] = hits;
}
BENCHMARK(BM_SFModuleSignals_LuabindCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
