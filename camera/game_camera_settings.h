// The game camera's settings of section camera, read whenever the
// configuration is (re)loaded: the chains of its three smoothers, the dead
// zone, the look-ahead, the rope and the flyer. The built-in configuration
// sets none of them.
#pragma once

#include <cstdint>

struct GameCameraSettings {
  int32_t smoothCount = 3;
  float smoothDelay = 0.9f;  // seconds, first stage
  float smoothStep = 0.1f;   // added per further stage
  float deadZoneLeft = 150.0f;
  float deadZoneRight = 150.0f;
  float deadZoneTop = 150.0f;
  float deadZoneBottom = 150.0f;
  float eyeOffsetCoeff = 0.0f;
  float eyeOffsetMinRange = 1.0f;
  float eyeOffsetMaxRange = 25.0f;
  // Read and kept; the rope follow does not use it.
  float ropeSpringCoeff = 0.01f;
  float ropeLength = 1.0f;
  float flyerAngle = 0.0f;  // degrees above the eyes
  float flyerOffset = 1.0f;
  float flyerMaxDistance = 1.5f;
  float flyerMinDistance = 0.8f;
  float flyerAlignSpeed = 0.02f;
  float flyerOffsetCoeff = 1.4f;
  bool flyerPhysicsTest = true;
  float flyerPhysicsOffset = 0.5f;
};

GameCameraSettings& gameCameraSettings();
void readGameCameraSettings();
