// What binding units of the item classes need of the registry's binding:
// an item behind a script value and the symbol rectangles of an item's
// text. Include it after script/lua_binding.h; ordinary headers never
// include it.
#pragma once

#include "script/lua_binding.h"

class StillFrameScriptDataItem;

// The complete item behind an "Image" value; null for nil and any other
// value.
StillFrameScriptDataItem* stillFrameItemOf(const luabind::object& value);
// Item method "text_symbol_rect"(n): the n-th laid-out symbol of the text
// (from 1) through the item's world matrix as {x0, x1, y0, y1, cx, cy};
// nil for any n outside 1..symbol count.
luabind::object readRectTable(lua_State* state, const StillFrameScriptDataItem& item, int n);
