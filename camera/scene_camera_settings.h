// The scene camera's settings of the sections camera and custom, read
// whenever the configuration is (re)loaded. The field of view of the modes
// (fov, camera_fov) is read from the configuration at every use instead.
#pragma once

#include <cstdint>

struct SceneCameraSettings {
  float clipNear = 0.15f;
  float clipFar = 800.0f;
  int32_t dofSmoothCount = 2;
  float dofSmoothStart = 0.5f;
  float dofSmoothStep = 0.2f;
  float dofMinimalFocusDistance = 1.0f;
  float dofMaximumFocusDistance = 20.0f;
  // The range and angle of the scene's focus-target search.
  float dofMaximumFocusAimDistance = 20.0f;
  float dofMaximumFocusAngle = 0.75f;
  // Read and kept; nothing depends on it (the viewport fit changes nothing
  // where it would apply).
  float wideBlackHolesFix = 0.0f;
  // The aspect comes from the still-frame size instead of the back buffer.
  bool fixedAspectRatio = true;
};

SceneCameraSettings& sceneCameraSettings();
void readSceneCameraSettings();

// The modes' horizontal field of view (camera fov, 73 by default) and the
// one while the shot blender drives the camera (camera_fov, the fov value
// by default), each read from the configuration now.
float configuredCameraFov();
float configuredShotCameraFov();
