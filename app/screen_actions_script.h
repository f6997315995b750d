// The script class "ScreenActions" and its global "actions": the scripts'
// editor of the current scene's screen actions (screens, layers, cells) and
// the layer under the pointer.
#pragma once

#include <string>

struct lua_State;

// The script object behind "actions": the selected layer's name, shared by
// every scene.
struct ScreenActionScript {
  std::string layer;
};

void registerScreenActionsScriptClass(lua_State* state, ScreenActionScript& actions);

// The screen actions' quest state and screen switch over the quest runtime
// and the application, and the ".as" reader; undone by the disconnect.
void connectScreenActionServices();
void disconnectScreenActionServices();
