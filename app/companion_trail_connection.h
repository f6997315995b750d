// The scenes' companion trails over the game-world facade: the main
// character and the camera test are the application's.
#pragma once

// Scenes made after the connection keep navigation's trail; disconnecting
// brings the empty trail back for later scenes.
void connectCompanionTrails();
void disconnectCompanionTrails();
