// The development global "scene_seam": lets scripts place models in the seam
// scene while no game core loads scenes.
#pragma once

struct lua_State;

void registerSceneSeamScript(lua_State* state);
