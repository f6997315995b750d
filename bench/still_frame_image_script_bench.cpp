// An item's "x" read and written from Lua through the "Image" class, against
// a float property of a trivial luabind class held the same way (by
// reference, through a getter and a setter of the same shapes): luabind's
// property dispatch is the floor both pay.
#include <benchmark/benchmark.h>

#include "script/lua_binding.h"
#include "script/script_number.h"
#include "ui/still_frame_item_script.h"
#include "ui/still_frame_script_data_item.h"

namespace {

constexpr int kSteps = 1000;

struct BenchFloatHolder {
  float x = 0.0f;
};

float benchHolderX(const BenchFloatHolder& holder) { return holder.x; }
void benchSetHolderX(BenchFloatHolder& holder, double value) { holder.x = scriptFloat(value); }

// The loop both sides run: one read and one write of "x" per step, from 0.
const char kLoop[] =
    "return function(o)\n"
    "  o.x = 0\n"
    "  for i = 1, 1000 do o.x = o.x + 1 end\n"
    "end\n";

// A state with both classes, the two objects as globals and the loop as the
// global "step".
class BenchImageState {
 public:
  BenchImageState() : m_state(luaL_newstate()) {
    luabind::open(m_state);
    registerImageClass(m_state);
    luabind::module(m_state)[luabind::class_<BenchFloatHolder>("BenchFloatHolder")
                                 .property("x", &benchHolderX, &benchSetHolderX)];
    luabind::globals(m_state)["item"] = &m_item;
    luabind::globals(m_state)["holder"] = &m_holder;
    m_ready = luaL_dostring(m_state, kLoop) == 0;
    if (m_ready) lua_setglobal(m_state, "step");
  }
  ~BenchImageState() { lua_close(m_state); }
  BenchImageState(const BenchImageState&) = delete;
  BenchImageState& operator=(const BenchImageState&) = delete;

  bool ready() const { return m_ready; }
  // Runs the loop on the global `object`; false when it failed.
  bool step(const char* object) {
    lua_getglobal(m_state, "step");
    lua_getglobal(m_state, object);
    return lua_pcall(m_state, 1, 0, 0) == 0;
  }
  float itemX() const { return m_item.transform.x; }
  float holderX() const { return m_holder.x; }

 private:
  lua_State* m_state;
  StillFrameScriptDataItem m_item{"bench"};
  BenchFloatHolder m_holder;
  bool m_ready = false;
};

void runLoop(benchmark::State& state, const char* object, float (BenchImageState::*read)() const) {
  BenchImageState lua;
  if (!lua.ready()) {
    state.SkipWithError("the loop did not compile");
    return;
  }
  for (auto _ : state) {
    if (!lua.step(object)) {
      state.SkipWithError("the loop failed");
      return;
    }
  }
  if ((lua.*read)() != float(kSteps)) {
    state.SkipWithError("the writes did not all land");
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}

void BM_ImageScriptX(benchmark::State& state) { runLoop(state, "item", &BenchImageState::itemX); }
BENCHMARK(BM_ImageScriptX);

void BM_ImageScriptX_Baseline_TrivialClass(benchmark::State& state) {
  runLoop(state, "holder", &BenchImageState::holderX);
}
BENCHMARK(BM_ImageScriptX_Baseline_TrivialClass);

}  // namespace
