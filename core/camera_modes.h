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
