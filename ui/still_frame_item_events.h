// What the items' events and the mouse input share: the real-time clock
// they are timed with (press times, double clicks, held-back mouse-over) and
// the script value an item's handler receives.
#pragma once

#include <functional>

class StillFrameScriptDataItem;
struct lua_State;

// Seconds of the world clock that always runs at scale 1, so that pause and
// game speed leave the mouse timings alone; 0 without the clocks.
double stillFrameMouseTime();
// Replaces that clock (tests drive the mouse with their own time); an empty
// function restores the world clock.
void setStillFrameMouseClock(std::function<double()> clock);

// Pushes the item as a value of the script class "Image": the first
// argument of every event handler.
void pushStillFrameItem(lua_State* state, StillFrameScriptDataItem* item);
