// Runs the Lua tests under tests/script/lua: each file is compiled to
// bytecode with luac5.1 and loaded, after the helpers of support.lua, through
// the engine's own loader; every global function named test_* then runs in
// a fresh engine and must succeed. The scripts drive the clocks and read the
// log through a few test functions registered here.
#include <gtest/gtest.h>

#include "core/debug_switches.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/argb_color.h"
#include "core/blender_header.h"
#include "core/path_table.h"
#include "script/blender_script.h"
#include "script/color_script.h"
#include "tests/script/script_host.h"

namespace {

std::string luaFolder() {
  const char* source = testSourceDir();
  if (source && *source) return std::string(source) + "/tests/script/lua";
  return std::filesystem::path(__FILE__).parent_path().string() + "/lua";
}

LogCapture* g_log = nullptr;
TimerCoreAPI* g_sceneTimers = nullptr;

TimeFrame frameOf(lua_State* L) {
  TimeFrame frame;
  frame.game().delta = luaL_checknumber(L, 1);
  frame.real().delta = luaL_optnumber(L, 2, frame.game().delta);
  frame.system().delta = luaL_optnumber(L, 3, frame.real().delta);
  return frame;
}

// advance(game [, real [, system]]): one frame of the global timers.
int advance(lua_State* L) {
  g_timers->update(frameOf(L));
  return 0;
}
// advance_scene(game [, real [, system]]): one frame of the scene's timers.
int advanceScene(lua_State* L) {
  if (g_sceneTimers) g_sceneTimers->update(frameOf(L));
  return 0;
}
// script_tick(real): the script tick and the queue's part of the drain.
int scriptTick(lua_State* L) {
  g_scriptEngine->advanceTime(frameOf(L));
  lua_pushboolean(L, g_scriptEngine->runDueCalls());
  return 1;
}
int logHas(lua_State* L) {
  lua_pushboolean(L, g_log->has(luaL_checkstring(L, 1)));
  return 1;
}
int logCount(lua_State* L) {
  lua_pushnumber(L, g_log->count(luaL_checkstring(L, 1)));
  return 1;
}
int logContains(lua_State* L) {
  lua_pushboolean(L, g_log->contains(luaL_checkstring(L, 1)));
  return 1;
}
int logSize(lua_State* L) {
  lua_pushnumber(L, double(g_log->messages().size()));
  return 1;
}
int logClear(lua_State*) {
  g_log->clear();
  return 0;
}
int setDebug(lua_State* L) {
  setDebugSwitches(uint32_t(luaL_checknumber(L, 1)));
  return 0;
}
// A colour and a fade envelope published as globals "color" and "blender",
// the way their owners hand them to the scripts; fresh for every test.
ARGBColor g_color;
BlenderHeader g_blender;
// blender_update(game [, real [, system]]): one frame of the envelope.
int blenderUpdate(lua_State* L) {
  g_blender.update(frameOf(L));
  return 0;
}
// blender_state(): the envelope's level and running flag as its owner sees them.
int blenderState(lua_State* L) {
  lua_pushnumber(L, g_blender.value);
  lua_pushboolean(L, g_blender.running);
  return 2;
}
// with_scene(on): makes a scene (with its own timers) current or not.
int withScene(lua_State* L) {
  static TimerCoreAPI* s_current = nullptr;
  s_current = lua_toboolean(L, 1) ? g_sceneTimers : nullptr;
  setSceneTimersLookup([]() { return s_current; });
  return 0;
}

void registerTestFunctions(lua_State* L) {
  const luaL_Reg functions[] = {{"advance", advance},       {"advance_scene", advanceScene},
                                {"script_tick", scriptTick}, {"log_has", logHas},
                                {"log_count", logCount},     {"log_contains", logContains},
                                {"log_clear", logClear},     {"log_size", logSize},
                                {"set_debug", setDebug},     {"with_scene", withScene},
                                {"blender_update", blenderUpdate},
                                {"blender_state", blenderState}, {nullptr, nullptr}};
  for (const luaL_Reg* f = functions; f->name; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setglobal(L, f->name);
  }
  g_color = ARGBColor();
  g_blender = BlenderHeader();
  pushColor(L, &g_color);
  lua_setglobal(L, "color");
  pushBlender(L, &g_blender);
  lua_setglobal(L, "blender");
}

std::vector<std::string> testFunctions(lua_State* L) {
  std::vector<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) {
      std::string name = lua_tostring(L, -2);
      if (name.rfind("test_", 0) == 0) names.push_back(name);
    }
    lua_pop(L, 1);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class LuaScripts : public ::testing::TestWithParam<std::string> {};

TEST_P(LuaScripts, EveryTestFunctionSucceeds) {
  const std::string folder = luaFolder();
  const std::string support = compileLua(readHostFile(folder + "/support.lua"), "support");
  const std::string file = GetParam();
  const std::string chunk = compileLua(readHostFile(folder + "/" + file + ".lua"), file);
  ASSERT_FALSE(support.empty());
  ASSERT_FALSE(chunk.empty()) << file;

  std::vector<std::string> names;
  {
    ScriptHost host;
    ASSERT_TRUE(host.open({{"0support", support}, {file, chunk}}));
    names = testFunctions(host.state());
  }
  ASSERT_FALSE(names.empty()) << file;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ScriptHost host;
    // Files the scripts save (the tools INI) go to a folder of their own.
    TempDir user;
    g_paths->set(PATH_APP_DATA, user.engine());
    g_paths->set(PATH_USER_FOLDER_NAME, "user");
    TimerCoreAPI sceneTimers;
    LogCapture log;
    g_log = &log;
    g_sceneTimers = &sceneTimers;
    ASSERT_TRUE(host.open({{"0support", support}, {file, chunk}}));
    registerTestFunctions(host.state());
    // The function exists, so the run itself is done; whether it raised is
    // the engine's record of the call.
    EXPECT_TRUE(host.engine().runFunction(name.c_str()));
    EXPECT_FALSE(host.engine().lastCallFailed()) << ::testing::PrintToString(log.texts());
    EXPECT_EQ(0, lua_gettop(host.state()));
    sceneTimers.deleteAll();
    setSceneTimersLookup(nullptr);
    g_log = nullptr;
    g_sceneTimers = nullptr;
  }
}

std::vector<std::string> luaTestFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(luaFolder())) {
    const std::string stem = entry.path().stem().string();
    if (entry.path().extension() == ".lua" && stem != "support") files.push_back(stem);
  }
  std::sort(files.begin(), files.end());
  return files;
}

INSTANTIATE_TEST_SUITE_P(Files, LuaScripts, ::testing::ValuesIn(luaTestFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
