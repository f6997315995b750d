// The game camera's settings of section camera, read whenever the
// configuration is (re)loaded: the chains of its three smoothers, the dead
// zone, the look-ahead, the rope and the flyer. The built-in configuration
// sets none of them.
#pragma once

#include <cstdint>

struct GameCameraSettings {
  // Every setting at its code default (the rows of the reader).
  GameCameraSettings();

  int32_t smoothCount;
  float smoothDelay;  // seconds, first stage
  float smoothStep;   // added per further stage
  float deadZoneLeft;
  float deadZoneRight;
  float deadZoneTop;
  float deadZoneBottom;
  float eyeOffsetCoeff;
  float eyeOffsetMinRange;
  float eyeOffsetMaxRange;
  // Read and kept; the rope follow does not use it.
  float ropeSpringCoeff;
  float ropeLength;
  float flyerAngle;  // degrees above the eyes
  float flyerOffset;
  float flyerMaxDistance;
  float flyerMinDistance;
  float flyerAlignSpeed;
  float flyerOffsetCoeff;
  bool flyerPhysicsTest;
  float flyerPhysicsOffset;
};

GameCameraSettings& gameCameraSettings();
void readGameCameraSettings();
