// A guarded call of a global script function with an object and a table,
// returning the function's result: the table is built from a variable tree
// and the result comes back as one. Also the guarded call with an object and
// a text, whose caller writes the messages.
#pragma once

#include <functional>

class ScriptVariable;
struct lua_State;

// Pushes the call's first argument (a script object) onto the state's stack.
using ScriptPushObject = std::function<void(lua_State* state)>;

// Calls the global function `name` of `state` with the object that
// `pushObject` pushes and a Lua table made from the children of `table`
// (each keyed by its id when it has one, else by its name; numbers,
// booleans, texts and nested tables). True when the function ran; `result`
// then holds what it returned: a table as a tree of cells, a plain value as
// the cell's value, nothing as an empty cell. A missing function, a script
// error or a host exception is logged and gives false, as does the call on
// the engine's own state while the engine is disabled.
bool callScriptFunctionWithTable(lua_State* state, const char* name,
                                 const ScriptPushObject& pushObject, const ScriptVariable& table,
                                 ScriptVariable& result);

// How a guarded call that leaves the messages to its caller ended.
enum class ScriptCallOutcome {
  kRan,
  kBlocked,  // the engine's own state while the engine is disabled: not called
  kMissing,  // no global function of that name (or no state, or no name)
  kFailed,   // a script error or a host exception during the call
};

// Calls the global function `name` of `state` with the object that
// `pushObject` pushes (nil without one) and `text` (nil when null), and
// drops what it returns (script_call_text.cpp). Nothing is logged here but
// the script error's trace that the engine's error handler writes.
ScriptCallOutcome callScriptFunctionWithText(lua_State* state, const char* name,
                                             const ScriptPushObject& pushObject,
                                             const char* text);
