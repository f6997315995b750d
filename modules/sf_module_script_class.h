// The script classes "SFModule", "SFLayer" and "SFModuleManager" (global
// "sfmanager") and the module objects handed to scripts.
#pragma once

struct lua_State;
class SFModuleScript;

// All three classes, and "sfmanager" when a manager exists.
void registerSfModuleScriptClass(lua_State* state);
// The manager's class and its global alone (sf_module_manager_script.cpp).
void registerSfModuleManagerScriptClass(lua_State* state);
// Pushes the module's script object (nil for none); returns 1.
int pushSfModuleScript(lua_State* state, SFModuleScript* module);
