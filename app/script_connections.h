// Connects the World script class to the application's side of its
// services: the game-world facade, the application's switches, the input's
// camera rig and the 2D interface. The application connects them when it is
// built and disconnects them when it is destroyed.
#pragma once

void connectScriptServices();
void disconnectScriptServices();

// The application's set-camera-mode operation: refuses modes outside 0..11,
// keeps the game-view flag and re-applies the mode to the input.
bool applicationSetCameraMode(int mode);
