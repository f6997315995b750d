// Variable trees to Lua tables and back around one guarded call.
#include "script/script_call_table.h"

#include <cmath>
#include <string>

#include "core/log.h"
#include "core/text_convert.h"
#include "script/script_engine.h"
#include "script/script_variable.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

void callTablePushCell(lua_State* state, const ScriptVariable& cell, int depth);

// The children of `cell` as the entries of a new table on the stack.
void callTablePushTable(lua_State* state, const ScriptVariable& cell, int depth) {
  lua_newtable(state);
  // A tree nested too deeply is cut off here: the new table stays, but empty, so the caller still
  // finds one value to store.
  if (depth >= kVariableMaxDepth) return;
  for (const ScriptVariable& child : cell.children()) {
    if (child.isEmpty() || child.type() == SV_INVALID) continue;
    // An id of 0 means the child is keyed by its name. Two children with the same key share one
    // entry, and the later one wins.
    if (child.id() != 0) {
      lua_pushnumber(state, lua_Number(child.id()));
    } else {
      lua_pushstring(state, child.name().c_str());
    }
    callTablePushCell(state, child, depth + 1);
    lua_settable(state, -3);
  }
}

void callTablePushCell(lua_State* state, const ScriptVariable& cell, int depth) {
  switch (cell.type()) {
    case SV_BOOLEAN: lua_pushboolean(state, cell.boolValue() ? 1 : 0); break;
    case SV_STRING: lua_pushstring(state, cell.stringValue().c_str()); break;
    case SV_WSTRING: lua_pushstring(state, toNarrow(cell.wstringValue()).c_str()); break;
    case SV_NUMBER: lua_pushnumber(state, lua_Number(cell.numberValue())); break;
    case SV_ARRAY:
    case SV_2D_ARRAY: callTablePushTable(state, cell, depth); break;
    // Something must be pushed for each cell, as the caller's lua_settable takes a key and a
    // value. Storing nil leaves the key without an entry.
    default: lua_pushnil(state); break;
  }
}

// The value at `index` into `cell`; a table's entries become its children.
// Values of other kinds (functions, objects) leave the cell empty.
void callTableReadValue(lua_State* state, int index, ScriptVariable& cell, int depth) {
  switch (lua_type(state, index)) {
    case LUA_TBOOLEAN: cell.setBool(lua_toboolean(state, index) != 0); return;
    // Cells hold floats, so large whole numbers lose precision: 16777217 comes back as 16777216.
    case LUA_TNUMBER: cell.setNumber(float(lua_tonumber(state, index))); return;
    case LUA_TSTRING: cell.setString(lua_tostring(state, index)); return;
    case LUA_TTABLE: break;
    default: return;
  }
  // The type is set before the depth check, so an empty or too deeply nested table still reads as
  // an array without children.
  cell.freeValue();
  cell.setType(SV_ARRAY);
  if (depth >= kVariableMaxDepth) return;
  // A relative index would shift once the key is pushed. With five values on the stack, -1 becomes
  // 5.
  const int table = index < 0 ? lua_gettop(state) + index + 1 : index;
  lua_pushnil(state);
  while (lua_next(state, table) != 0) {
    // The key is read without converting it in place, which would confuse
    // lua_next.
    ScriptVariable* child = nullptr;
    if (lua_type(state, -2) == LUA_TNUMBER) {
      const double key = lua_tonumber(state, -2);
      // Ids are positive 32-bit integers, and 0 is kept for named children. Key 3 becomes id 3,
      // while 0, -1 and 2.5 give no child and their entries are skipped.
      if (key >= 1.0 && key <= 2147483647.0 && key == std::floor(key)) {
        child = &cell.appendChild(nullptr, int32_t(key));
      }
    } else if (lua_type(state, -2) == LUA_TSTRING) {
      child = &cell.appendChild(lua_tostring(state, -2), 0);
    }
    if (child) callTableReadValue(state, -1, *child, depth + 1);
    // Drops the value but leaves the key, which lua_next needs to find the following entry.
    lua_pop(state, 1);
  }
}

}  // namespace

bool callScriptFunctionWithTable(lua_State* state, const char* name,
                                 const ScriptPushObject& pushObject, const ScriptVariable& table,
                                 ScriptVariable& result) {
  if (!name) return logError("Can't call NULL Lua function");
  if (!state) return false;
  // The context is used only when the state is the engine's own. Another state is called directly,
  // without the disabled check or the error handler.
  ScriptContext* context =
      g_scriptEngine && g_scriptEngine->state() == state ? &g_scriptEngine->context() : nullptr;
  if (context && context->disabled()) return false;
  // Taken before the lookup, so resetting to it also removes the function.
  const int top = lua_gettop(state);
  lua_getglobal(state, name);
  if (!lua_isfunction(state, -1)) {
    lua_settop(state, top);
    return logError("Can't call undefined script function [%s]", name);
  }
  try {
    if (pushObject) {
      pushObject(state);
    } else {
      // Nil holds the first position, so the table is the second argument either way and the count
      // of 2 below stays right. A pusher must likewise leave exactly one value.
      lua_pushnil(state);
    }
    callTablePushTable(state, table, 0);
    const int status =
        context ? context->protectedCall(2, 1, true) : lua_pcall(state, 2, 1, 0);
    if (status != 0) {
      const char* message = lua_tostring(state, -1);
      // The message is copied because the stack reset gives up the Lua string it points into.
      const std::string text = message ? message : "";
      lua_settop(state, top);
      return logScriptError("Lua [call %s()] Exception: %s", name, text.c_str());
    }
    // The result is touched only after a successful call, so a script error leaves its former
    // contents. It is emptied first because a nil, function or object result writes nothing into
    // it.
    result.clear(true);
    result.setType(SV_EMPTY);
    callTableReadValue(state, -1, result, 0);
  } catch (...) {
    lua_settop(state, top);
    return logScriptError("Lua [call %s()] Exception", name);
  }
  lua_settop(state, top);
  return true;
}
