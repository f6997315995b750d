// The script value an item's event handler receives: the item as an
// "Image".
#include "script/lua_binding.h"
#include "ui/still_frame_item_events.h"
#include "ui/still_frame_script_data_item.h"

void pushStillFrameItem(lua_State* state, StillFrameScriptDataItem* item) {
  luabind::object(state, item).push(state);
}
