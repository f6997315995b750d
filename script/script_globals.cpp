#include "script/script_globals.h"

#include <string>

#include "core/debug_switches.h"
#include "core/log.h"
#include "core/text_format.h"
#include "script/script_call.h"
#include "script/script_context.h"
#include "script/script_engine.h"

extern "C" {
#include <lua.h>
}

namespace {

// Joins the arguments converted by the global "tostring"; false (logged)
// when a conversion gives no text.
bool joinArguments(lua_State* state, const char* function, std::string& out) {
  const int n = lua_gettop(state);
  lua_getglobal(state, "tostring");
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(state, n + 1);
    lua_pushvalue(state, i);
    lua_call(state, 1, 1);
    size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    if (!text) {
      lua_settop(state, n);
      return logScriptError(" `tostring' must return a string to `%s'", function);
    }
    out.append(text, length);
    lua_pop(state, 1);
  }
  lua_settop(state, n);
  return true;
}

int scriptMsg(lua_State* state) {
  std::string text;
  if (!joinArguments(state, "msg", text)) return 0;
  if (debugSwitch(DEBUG_ENABLE_SCRIPT_MSG)) logScript("msg(): %s", text.c_str());
  return 0;
}

int scriptMsgError(lua_State* state) {
  std::string text;
  if (!joinArguments(state, "msg_error", text)) return 0;
  if (debugSwitch(DEBUG_ENABLE_SCRIPT_MSG)) logScriptError("error(): %s", text.c_str());
  return 0;
}

int scriptDbg(lua_State* state) {
  std::string text;
  joinArguments(state, "dbg", text);
  return 0;
}

int scriptLog(lua_State* state) {
  std::string text;
  if (!joinArguments(state, "log", text)) return 0;
  if (debugSwitch(DEBUG_ENABLE_SCRIPT_LOG_MSG)) logScriptHost("log():%s", text.c_str());
  return 0;
}

int scriptStringHash(lua_State* state) {
  std::string text;
  if (!joinArguments(state, "string_hash", text)) return 0;
  const std::string hash = formatText(8, "%08x", stringHash65599(text.c_str()));
  lua_pushstring(state, hash.c_str());
  return 1;
}

int scriptSendEvent(lua_State* state) {
  ScriptCall call;
  readEventArgs(call, state);
  call.setLabel("script event");
  if (g_scriptEngine) g_scriptEngine->context().queueCall(call);
  return 0;
}

int scriptCall(lua_State* state) {
  ScriptCall call;
  readEventArgs(call, state);
  call.setLabel("script call");
  if (g_scriptEngine && call.invoke(g_scriptEngine->context())) return 0;
  // The call did not run (undefined, too many arguments or a script error).
  lua_pushboolean(state, 0);
  return 1;
}

}  // namespace

uint32_t stringHash65599(const char* text) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
    h = *p + h * 65599u;
  }
  return h;
}

void registerScriptGlobals(lua_State* state) {
  static const struct {
    const char* name;
    lua_CFunction function;
  } kGlobals[] = {
      {"msg", scriptMsg},
      {"msg_error", scriptMsgError},
      {"dbg", scriptDbg},
      {"log", scriptLog},
      {"sendEvent", scriptSendEvent},
      {"call", scriptCall},
      {"string_hash", scriptStringHash},
  };
  for (const auto& g : kGlobals) {
    lua_pushcfunction(state, g.function);
    lua_setfield(state, LUA_GLOBALSINDEX, g.name);
  }
}
