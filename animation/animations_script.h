// Script class "Animations" and the global "animations": scripts browse the
// animation groups and the animations of the resource packages.
#pragma once

struct lua_State;
class AnimationDataManagerScript;

// Registers the class and publishes `animations` as "animations". The object
// must outlive the state; the script bindings keep it.
void registerAnimationsScript(lua_State* state, AnimationDataManagerScript& animations);
