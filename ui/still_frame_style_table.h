// The style tween of a script table (the "setStyleTween" form with one
// table): "delay" (default -1, the style's time scale), "from" and "to"
// (optional numbers), "field" and "style" (texts, default empty).
#pragma once

struct lua_State;
class StillFrameScriptDataItem;

// The table at `index` of the state's stack; the style tween's result.
bool readTweenTable(StillFrameScriptDataItem& item, lua_State* state, int index);
