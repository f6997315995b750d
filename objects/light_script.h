// Script class "Light": scripts switch scene lights with "show" and "hide".
#pragma once

struct lua_State;
class Light;

// Registers the class; the master registrar calls it once.
void registerLightScript(lua_State* state);
// Pushes the light as an instance of "Light" (nil for no light).
void pushLightScriptObject(lua_State* state, Light* light);
