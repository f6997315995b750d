// Calls of named global script functions that must answer a boolean: the
// interface modules' functions and signal handlers. The caller pushes its
// own arguments; a result of another type is told apart from an error.
#pragma once

#include <string>

class ScriptContext;
struct lua_State;

struct ScriptBoolOutcome {
  enum Status { kReturned, kUndefined, kNotBoolean, kFailed };
  Status status = kUndefined;
  bool value = false;
  // The conversion or error text for kNotBoolean and kFailed.
  std::string error;
};

// Pushes the arguments onto the state; returns how many.
using ScriptArgumentPusher = int (*)(lua_State* state, const void* context);

// Pushes the global `name` when it is a function written in Lua; false,
// without a message and with the stack as it was, otherwise.
bool pushScriptFunctionSilently(ScriptContext& context, const char* name);
// Calls the function that pushScriptFunctionSilently left on the stack
// with the pushed arguments; the stack is as it was before the push after.
ScriptBoolOutcome callPushedBoolFunction(ScriptContext& context, ScriptArgumentPusher push,
                                         const void* arguments);
// Both in one: the global `name` (kUndefined when it is no Lua function).
ScriptBoolOutcome callScriptBoolFunction(ScriptContext& context, const char* name,
                                         ScriptArgumentPusher push, const void* arguments);
