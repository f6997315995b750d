// The script class "SFModule" and the module objects handed to scripts.
#pragma once

struct lua_State;
class SFModuleScript;

void registerSfModuleScriptClass(lua_State* state);
// Pushes the module's script object (nil for none); returns 1.
int pushSfModuleScript(lua_State* state, SFModuleScript* module);
