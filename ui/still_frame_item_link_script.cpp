// The cursor callback of a cursor-following item: a global script function
// that receives the item and a table with the callback's arguments and the
// cursor position, and may return a corrected "cx" and "cy".
#include "script/lua_binding.h"
#include "script/script_call_table.h"
#include "script/script_engine.h"
#include "script/script_variable.h"
#include "ui/still_frame_item_link.h"
#include "ui/still_frame_script_data_item.h"

namespace {

void linkScriptSetNumber(ScriptVariable& table, const char* key, float value) {
  ScriptVariable* cell = table.findChild(key);
  if (!cell) cell = &table.appendChild(key, 0);
  cell->setNumber(value);
}

// The number under `key` of the returned table into `value`; false (and
// `value` as it was) when there is none.
bool linkScriptNumber(ScriptVariable& table, const char* key, float& value) {
  const ScriptVariable* cell = table.findChild(key);
  if (!cell || cell->type() != SV_NUMBER) return false;
  value = cell->numberValue();
  return true;
}

}  // namespace

bool callCursorCallback(const char* function, const ScriptVariable* args,
                        StillFrameScriptDataItem& item, float& cx, float& cy) {
  lua_State* state = g_scriptEngine ? g_scriptEngine->state() : nullptr;
  if (!function || !*function || !state) return false;
  ScriptVariable table("args");
  if (args && args->type() == SV_ARRAY) table.copyTreeFrom(*args);
  table.setType(SV_ARRAY);
  linkScriptSetNumber(table, "cx", cx);
  linkScriptSetNumber(table, "cy", cy);
  ScriptVariable result("result");
  StillFrameScriptDataItem* handle = &item;
  const bool called = callScriptFunctionWithTable(
      state, function,
      [handle](lua_State* L) { luabind::object(L, handle).push(L); }, table, result);
  if (!called || result.type() != SV_ARRAY) return false;
  linkScriptNumber(result, "cx", cx);
  linkScriptNumber(result, "cy", cy);
  return true;
}
