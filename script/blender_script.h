// Script class "Blender": a fade envelope seen by the scripts through its
// owner (a sound's volume envelope, for one).
#pragma once

struct BlenderHeader;
struct lua_State;

void registerBlender(lua_State* state);
// Pushes an envelope that its owner keeps, by reference.
void pushBlender(lua_State* state, BlenderHeader* envelope);
