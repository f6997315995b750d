// The script class of interface items, "Image": scripts receive items as
// its values, always by reference, and reach every part of an item through
// it. Its registration also sets the globals "__STILL_WIDTH" and
// "__STILL_HEIGHT" (the virtual interface size at that moment).
#pragma once

struct lua_State;
class StillFrameScriptDataItem;

void registerImageClass(lua_State* state);
// The item behind a script value at that stack index; null for nil and for
// any value that is not an item.
StillFrameScriptDataItem* scriptItemAt(lua_State* state, int index);
