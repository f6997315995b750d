// A guarded call of a global script function with an object and a table,
// returning the function's result: the table is built from a variable tree
// and the result comes back as one.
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
