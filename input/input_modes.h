// The two tables that say, for each effective game camera mode
// (core/camera_modes.h), who owns the mouse and which camera machinery takes
// its motion.
#pragma once

// Pointer kinds: 0, 1 and 4 give the mouse motion to the camera (the
// camera-motion accumulator), 2 and 3 to the virtual pointer, 5 to nobody.
// Out-of-range modes give 5.
int pointerKindOfMode(int mode);
// Camera kinds: 2 the pointer motion filter; 4 the pointer camera rig and
// the controller; 6 the second rig and the controller; 3 and 5 the
// controller alone; 0, 1, 7 and 8 nothing. Out-of-range modes give 0.
int cameraKindOfMode(int mode);
// Whether mouse motion may reach the main character's controller: pointer
// kinds 0 and 4 (Observer, Game, EditorFly).
bool motionMayReachController(int mode);
