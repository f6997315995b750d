/*
 * Reads a tween's fields from a Lua table and hands them to the item's setStyle, with absent or
 * wrongly typed fields replaced by defaults and absent numbers "from" and "to" passed as null.
 */
#include "ui/still_frame_style_table.h"

#include <string>

#include "script/lua_binding.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// The number at `key` of the table, when it holds one.
bool styleTableNumber(lua_State* state, int table, const char* key, float& out) {
  // The exact type is asked for, since lua_isnumber would also accept a text such as "5".
  lua_getfield(state, table, key);
  const bool present = lua_type(state, -1) == LUA_TNUMBER;
  if (present) out = float(lua_tonumber(state, -1));
  lua_pop(state, 1);
  return present;
}

std::string styleTableText(lua_State* state, int table, const char* key) {
  lua_getfield(state, table, key);
  const char* text = lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1) : nullptr;
  std::string out = text ? text : "";
  lua_pop(state, 1);
  return out;
}

}  // namespace

bool readTweenTable(StillFrameScriptDataItem& item, lua_State* state, int index) {
  if (!state || !lua_istable(state, index)) return false;
  // A negative index counts from the top and would shift with every push: with three values on the
  // stack, -1 becomes 3.
  const int table = index < 0 ? lua_gettop(state) + index + 1 : index;
  float delay = -1.0f;
  styleTableNumber(state, table, "delay", delay);
  float from = 0.0f, to = 0.0f;
  const bool hasFrom = styleTableNumber(state, table, "from", from);
  const bool hasTo = styleTableNumber(state, table, "to", to);
  const std::string field = styleTableText(state, table, "field");
  const std::string style = styleTableText(state, table, "style");
  return item.setStyle(delay, style.c_str(), nullptr, nullptr, field.c_str(), hasTo ? &to : nullptr,
                       hasFrom ? &from : nullptr, true);
}
