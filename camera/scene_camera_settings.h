// The scene camera's settings of the sections camera and custom, read
// whenever the configuration is (re)loaded. The field of view of the modes
// (fov, camera_fov) is read from the configuration at every use instead.
#pragma once

#include <cstdint>

struct SceneCameraSettings {
  // Every setting at its code default (the rows of the reader).
  SceneCameraSettings();

  float clipNear;
  float clipFar;
  int32_t dofSmoothCount;
  float dofSmoothStart;
  float dofSmoothStep;
  float dofMinimalFocusDistance;
  float dofMaximumFocusDistance;
  // The range and angle of the scene's focus-target search.
  float dofMaximumFocusAimDistance;
  float dofMaximumFocusAngle;
  // Read and kept; nothing depends on it (the viewport fit changes nothing
  // where it would apply).
  float wideBlackHolesFix;
  // The aspect comes from the still-frame size instead of the back buffer.
  bool fixedAspectRatio;
};

SceneCameraSettings& sceneCameraSettings();
void readSceneCameraSettings();

// The modes' horizontal field of view (camera fov, 73 by default) and the
// one while the shot blender drives the camera (camera_fov, the fov value
// by default), each read from the configuration now.
float configuredCameraFov();
float configuredShotCameraFov();
