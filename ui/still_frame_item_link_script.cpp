// The cursor callback of a cursor-following item: a global script function
// that receives the item and the callback's whole record {func, args, cx,
// cy} with the cursor position, and may return a corrected "cx" and "cy".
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

bool callCursorCallback(ScriptVariable& record, StillFrameScriptDataItem& item, float& cx,
                        float& cy) {
  lua_State* state = g_scriptEngine ? g_scriptEngine->state() : nullptr;
  const ScriptVariable* function = record.findChild("func");
  const std::string name = function ? function->toString() : std::string();
  if (name.empty() || !state) return false;
  // The stored record follows the link's position; the function gets it
  // whole.
  record.setType(SV_ARRAY);
  linkScriptSetNumber(record, "cx", cx);
  linkScriptSetNumber(record, "cy", cy);
  ScriptVariable result("result");
  StillFrameScriptDataItem* handle = &item;
  const bool called = callScriptFunctionWithTable(
      state, name.c_str(), [handle](lua_State* L) { luabind::object(L, handle).push(L); }, record,
      result);
  if (!called || result.type() != SV_ARRAY) return false;
  linkScriptNumber(result, "cx", cx);
  linkScriptNumber(result, "cy", cy);
  return true;
}
