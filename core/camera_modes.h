// The game camera modes (0..11). The application keeps the current one;
// the input and the cameras read it to decide who takes the mouse.
#pragma once

constexpr int CAMERA_MODE_OBSERVER = 0;
constexpr int CAMERA_MODE_GAME = 1;
constexpr int CAMERA_MODE_DIALOG = 2;
constexpr int CAMERA_MODE_DIALOG_CURSOR = 3;
constexpr int CAMERA_MODE_FIXED = 4;
constexpr int CAMERA_MODE_MOVIE = 5;
constexpr int CAMERA_MODE_STILLFRAME = 6;
constexpr int CAMERA_MODE_EDITOR = 7;
constexpr int CAMERA_MODE_EDITOR_FLY = 8;
constexpr int CAMERA_MODE_2D = 9;
constexpr int CAMERA_MODE_3D = 10;
constexpr int CAMERA_MODE_PLAYER = 11;

// Where the scene camera takes its pose in each mode: 0 and 1 hold (1
// keeping the source that drove before), 2 the pointer motion filter, 4 the
// first pointer camera rig, 5 the shot blender, 6 the second rig, 7 the
// screen sprite, 8 the automatic camera. Out-of-range modes give 0.
inline int cameraSourceKindOfMode(int mode) {
  static const int kKinds[] = {2, 4, 4, 4, 6, 0, 1, 1, 2, 7, 8, 5};
  return mode >= 0 && mode <= CAMERA_MODE_PLAYER ? kKinds[mode] : 0;
}

// The modes in which the pointer is a cursor: picking by pointer distance
// and the screen-action test run only then.
inline bool isCursorCameraMode(int mode) {
  return mode == CAMERA_MODE_DIALOG_CURSOR || mode == CAMERA_MODE_EDITOR ||
         mode == CAMERA_MODE_EDITOR_FLY || mode == CAMERA_MODE_2D || mode == CAMERA_MODE_3D;
}
