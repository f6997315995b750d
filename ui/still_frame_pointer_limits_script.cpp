// The interface item behind a script value, for the cursor's limit calls:
// values of the bound interface item class, nothing else.
#include "script/lua_binding.h"
#include "ui/still_frame_limit_item.h"
#include "ui/still_frame_pointer_limits.h"

PointerLimitItem* StillFramePointerLimits::itemFromScript(lua_State* state, int index) {
  if (!state || lua_type(state, index) != LUA_TUSERDATA) return nullptr;
  luabind::object value(luabind::from_stack(state, index));
  StillFrameScriptDataItem* item = nullptr;
  try {
    item = luabind::object_cast<StillFrameScriptDataItem*>(value);
  } catch (const luabind::cast_failed&) {
    return nullptr;  // a userdata of some other class
  }
  return dynamic_cast<StillFrameLimitItem*>(item);
}
