// An item's "x" read and written from Lua through the "Image" class, against
// the same reads and writes of a float behind a raw userdata whose metatable
// answers "x" from two C functions (the plain Lua floor of a property). For
// reference, the same through a trivial luabind class held the same way as
// the item (by reference, a getter and a setter of the same shapes).
#include <benchmark/benchmark.h>

#include <cstring>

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

// The raw userdata: a pointer to the holder; __index and __newindex know
// only "x".
int rawHolderIndex(lua_State* lua) {
  auto* holder = *static_cast<BenchFloatHolder**>(lua_touserdata(lua, 1));
  const char* key = lua_tostring(lua, 2);
  if (key && std::strcmp(key, "x") == 0) {
    lua_pushnumber(lua, holder->x);
  } else {
    lua_pushnil(lua);
  }
  return 1;
}

int rawHolderNewIndex(lua_State* lua) {
  auto* holder = *static_cast<BenchFloatHolder**>(lua_touserdata(lua, 1));
  const char* key = lua_tostring(lua, 2);
  if (!key || std::strcmp(key, "x") != 0) return luaL_error(lua, "no such property");
  holder->x = scriptFloat(luaL_checknumber(lua, 3));
  return 0;
}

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
    auto** raw = static_cast<BenchFloatHolder**>(lua_newuserdata(m_state, sizeof(void*)));
    *raw = &m_rawHolder;
    lua_newtable(m_state);
    lua_pushcfunction(m_state, &rawHolderIndex);
    lua_setfield(m_state, -2, "__index");
    lua_pushcfunction(m_state, &rawHolderNewIndex);
    lua_setfield(m_state, -2, "__newindex");
    lua_setmetatable(m_state, -2);
    lua_setglobal(m_state, "raw");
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
  float rawX() const { return m_rawHolder.x; }

 private:
  lua_State* m_state;
  StillFrameScriptDataItem m_item{"bench"};
  BenchFloatHolder m_holder;
  BenchFloatHolder m_rawHolder;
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

void BM_ImageScriptX_Baseline_RawUserdata(benchmark::State& state) {
  runLoop(state, "raw", &BenchImageState::rawX);
}
BENCHMARK(BM_ImageScriptX_Baseline_RawUserdata);

void BM_ImageScriptX_TrivialLuabindClass(benchmark::State& state) {
  runLoop(state, "holder", &BenchImageState::holderX);
}
BENCHMARK(BM_ImageScriptX_TrivialLuabindClass);

}  // namespace
