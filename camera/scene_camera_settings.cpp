#include "camera/scene_camera_settings.h"

#include "core/config_store.h"

SceneCameraSettings& sceneCameraSettings() {
  static SceneCameraSettings settings;
  return settings;
}

void readSceneCameraSettings() {
  SceneCameraSettings& s = sceneCameraSettings();
  s = SceneCameraSettings();
  if (!g_config) return;
  ConfigStore& c = *g_config;
  s.clipNear = c.readFloat("camera", "clip_near", 0.15f);
  s.clipFar = c.readFloat("camera", "clip_far", 800.0f);
  s.dofSmoothCount = c.readInt("camera", "dof_smooth_count", 2);
  s.dofSmoothStart = c.readFloat("camera", "dof_smooth_start", 0.5f);
  s.dofSmoothStep = c.readFloat("camera", "dof_smooth_step", 0.2f);
  s.dofMinimalFocusDistance = c.readFloat("camera", "dof_minimal_focus_distance", 1.0f);
  s.dofMaximumFocusDistance = c.readFloat("camera", "dof_maximum_focus_distance", 20.0f);
  s.dofMaximumFocusAimDistance = c.readFloat("camera", "dof_maximum_focus_aim_distance", 20.0f);
  s.dofMaximumFocusAngle = c.readFloat("camera", "dof_maximum_focus_angle", 0.75f);
  s.wideBlackHolesFix = c.readFloat("camera", "wide_black_holes_fix", 0.0f);
  s.fixedAspectRatio = c.readBool("custom", "fixed_aspect_ratio", true);
}

float configuredCameraFov() {
  return g_config ? g_config->readFloat("camera", "fov", 73.0f) : 73.0f;
}

float configuredShotCameraFov() {
  const float fov = configuredCameraFov();
  return g_config ? g_config->readFloat("camera", "camera_fov", fov) : fov;
}
