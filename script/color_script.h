// Script class "Color": a colour seen by the scripts through its owner (the
// colour of an interface item, for one).
#pragma once

struct ARGBColor;
struct lua_State;

void registerColor(lua_State* state);
// Pushes a colour that its owner keeps, by reference.
void pushColor(lua_State* state, ARGBColor* color);
