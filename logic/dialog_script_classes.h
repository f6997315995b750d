// The dialog script classes: "DialogDataManager", whose one instance is the
// global "dlg" (the dialog files and their labels; the current scene's
// dialogs made, found and deleted), and "Dialog", the script side of every
// dialog object. Indices count from 1.
#pragma once

struct lua_State;

void registerDialogDataManagerScriptClass(lua_State* state);
void registerDialogScriptClass(lua_State* state);
