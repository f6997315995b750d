// One guarded call of a global script function with an object and a text.
#include "script/script_call_table.h"
#include "script/script_engine.h"

extern "C" {
#include <lua.h>
}

ScriptCallOutcome callScriptFunctionWithText(lua_State* state, const char* name,
                                             const ScriptPushObject& pushObject,
                                             const char* text) {
  if (!state || !name) return ScriptCallOutcome::kMissing;
  ScriptContext* context =
      g_scriptEngine && g_scriptEngine->state() == state ? &g_scriptEngine->context() : nullptr;
  // Checked before the lookup, so while the engine is disabled even an undefined name gives
  // kBlocked rather than kMissing.
  if (context && context->disabled()) return ScriptCallOutcome::kBlocked;
  const int top = lua_gettop(state);
  lua_getglobal(state, name);
  if (!lua_isfunction(state, -1)) {
    lua_settop(state, top);
    return ScriptCallOutcome::kMissing;
  }
  ScriptCallOutcome outcome = ScriptCallOutcome::kRan;
  try {
    if (pushObject) {
      pushObject(state);
    } else {
      lua_pushnil(state);
    }
    // Null arrives as nil and an empty text as an empty string, so the script can tell them apart.
    if (text) {
      lua_pushstring(state, text);
    } else {
      lua_pushnil(state);
    }
    const int status = context ? context->protectedCall(2, 0, true) : lua_pcall(state, 2, 0, 0);
    if (status != 0) outcome = ScriptCallOutcome::kFailed;
  } catch (...) {
    outcome = ScriptCallOutcome::kFailed;
  }
  // One reset serves all endings: it clears the error value after a script error and whatever was
  // pushed before a host exception.
  lua_settop(state, top);
  return outcome;
}
