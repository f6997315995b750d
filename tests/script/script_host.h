// A script host for tests: a whole application object (so the engine, the
// global timers, the game core and the debug switches exist as in a run)
// whose script engine reads its sources from memory through the engine's
// own loader.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "core/debug_switches.h"
#include "core/game_time.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/script_engine.h"
#include "script/script_sources.h"
#include "script/script_variables.h"
#include "script/timer_core.h"
#include "tests/support/test_support.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// ".lua" resources held in memory, listed in the order they were added.
class MemoryScripts : public ScriptResourceReader {
 public:
  void add(const std::string& name, const std::string& bytes) { m_entries.push_back({name, bytes}); }
  int count() override { return int(m_entries.size()); }
  const char* nameAt(int index) override {
    return index >= 0 && index < count() ? m_entries[size_t(index)].first.c_str() : nullptr;
  }
  bool read(const char* name, MemoryStream& target) override {
    for (const auto& entry : m_entries) {
      if (entry.first != name) continue;
      target.releaseBuffer();
      return target.write(entry.second.data(), int32_t(entry.second.size())) ==
             int32_t(entry.second.size());
    }
    return false;
  }

 private:
  std::vector<std::pair<std::string, std::string>> m_entries;
};

// Compiles Lua source text into bytecode with this platform's luac5.1.
inline std::string compileLua(const std::string& source, const std::string& chunkName = "chunk") {
  TempDir dir;
  dir.writeFile(chunkName + ".lua", source);
  const std::string out = dir.hostPath(chunkName + ".luac");
  const std::string command =
      "cd '" + dir.host() + "' && luac5.1 -o '" + out + "' '" + chunkName + ".lua' 2>&1";
  if (std::system(command.c_str()) != 0) return std::string();
  return readHostFile(out);
}

// Runs Lua text in the state; the error text, or "" on success.
inline std::string runLuaText(lua_State* L, const std::string& text) {
  if (luaL_loadstring(L, text.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return error;
  }
  return std::string();
}

// The value of an expression as Lua's tostring gives it; "error: ..." when
// it fails.
inline std::string luaEvalText(lua_State* L, const std::string& expression) {
  const std::string chunk = "return tostring(" + expression + ")";
  if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    std::string error = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    lua_pop(L, 1);
    return error;
  }
  std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
  lua_pop(L, 1);
  return out;
}

// The value of a global of the state as text (nil as "nil").
inline std::string luaGlobalText(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  std::string value = lua_isnil(L, -1)       ? "nil"
                      : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                      : lua_tostring(L, -1)  ? lua_tostring(L, -1)
                                             : "?";
  lua_pop(L, 1);
  return value;
}

class ScriptHost {
 public:
  explicit ScriptHost(uint32_t debugSwitches = 0) {
    setDebugSwitches(debugSwitches);
    g_scriptEngine->setResourceReader(&scripts);
    // As in a run, the variable trees are there before the engine opens.
    g_scriptVariables->loadDefaults();
  }

  ScriptEngine& engine() { return *g_scriptEngine; }
  lua_State* state() { return g_scriptEngine->state(); }

  // Opens the engine with the given sources (name, text) added in order.
  bool open(const std::vector<std::pair<std::string, std::string>>& sources = {}) {
    for (const auto& s : sources) scripts.add(s.first, s.second);
    return g_scriptEngine->open();
  }

  // Runs Lua text in the open state; the error text, or "" on success.
  std::string run(const std::string& text) { return runLuaText(state(), text); }

  // The value of a global as text (nil as "nil").
  std::string global(const char* name) { return luaGlobalText(state(), name); }

  // A frame with the same delta on the game and both real-time clocks.
  static TimeFrame frame(double delta) {
    TimeFrame f;
    for (auto& c : f.clocks) c.delta = delta;
    return f;
  }

  Application app;
  MemoryScripts scripts;
};
