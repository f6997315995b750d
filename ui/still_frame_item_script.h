// The script class of interface items, "Image", as far as the engine's own
// calls need it: scripts receive items as its values.
#pragma once

struct lua_State;
class StillFrameScriptDataItem;

void registerImageClass(lua_State* state);
// The item behind a script value at that stack index; null for nil and for
// any value that is not an item.
StillFrameScriptDataItem* scriptItemAt(lua_State* state, int index);
