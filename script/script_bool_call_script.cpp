// The boolean call: the function taken by name from the globals, its
// result read as a boolean, luabind's conversion naming what else came.
#include "script/script_bool_call.h"

#include "script/lua_binding.h"
#include "script/script_context.h"

bool pushScriptFunctionSilently(ScriptContext& context, const char* name) {
  lua_State* state = context.state();
  if (!state || !name) return false;
  lua_getglobal(state, name);
  // A function written in Lua, not a host function.
  if (lua_isfunction(state, -1) && !lua_iscfunction(state, -1)) return true;
  lua_pop(state, 1);
  return false;
}

ScriptBoolOutcome callPushedBoolFunction(ScriptContext& context, ScriptArgumentPusher push,
                                         const void* arguments) {
  ScriptBoolOutcome outcome;
  lua_State* state = context.state();
  // The function is already on the stack, so with three values below it the height is 4 and top is
  // 3. Each exit resets to top, which drops the function, leftover arguments and any result
  // together.
  const int top = lua_gettop(state) - 1;  // below the pushed function
  try {
    // The pusher's return value must match what it pushed, because the call finds the function by
    // counting down that many slots.
    const int count = push ? push(state, arguments) : 0;
    if (context.protectedCall(count, 1, false) != 0) {
      const char* text = lua_tostring(state, -1);
      outcome.status = ScriptBoolOutcome::kFailed;
      // Copied before the stack is reset, since the text belongs to the Lua value. An error value
      // that is neither string nor number has no text and leaves the error empty.
      outcome.error = text ? text : "";
      lua_settop(state, top);
      return outcome;
    }
    // The type is checked first because lua_toboolean accepts anything: a returned 0 would read as
    // true, a missing result as false.
    if (lua_type(state, -1) == LUA_TBOOLEAN) {
      outcome.status = ScriptBoolOutcome::kReturned;
      outcome.value = lua_toboolean(state, -1) != 0;
      lua_settop(state, top);
      return outcome;
    }
    outcome.status = ScriptBoolOutcome::kNotBoolean;
    // The object holds its own reference to the value, so it must be made before the stack reset
    // and stays usable after it.
    luabind::object result(luabind::from_stack(state, -1));
    lua_settop(state, top);
    try {
      (void)luabind::object_cast<bool>(result);
      outcome.error = "unable to make cast";
    } catch (const luabind::cast_failed& failed) {
      outcome.error = failed.what();
    }
  } catch (const std::exception& error) {
    lua_settop(state, top);
    outcome.status = ScriptBoolOutcome::kFailed;
    outcome.error = error.what();
  } catch (...) {
    lua_settop(state, top);
    outcome.status = ScriptBoolOutcome::kFailed;
  }
  return outcome;
}

ScriptBoolOutcome callScriptBoolFunction(ScriptContext& context, const char* name,
                                         ScriptArgumentPusher push, const void* arguments) {
  if (!pushScriptFunctionSilently(context, name)) return ScriptBoolOutcome();
  return callPushedBoolFunction(context, push, arguments);
}
