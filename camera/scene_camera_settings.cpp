/*
 * Binds each stored camera setting to its configuration key and default in one table, which serves
 * both to fill in the defaults and to read the configuration. The results live in one shared
 * record, while the two field-of-view functions bypass it and ask the configuration at each call.
 */
#include "camera/scene_camera_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

// The rows point into `s`, so the table must not outlive that record.
SettingTable sceneCameraTable(SceneCameraSettings& s) {
  return {{"camera",
           {{&s.clipNear, "clip_near", 0.15f},
            {&s.clipFar, "clip_far", 800.0f},
            {&s.dofSmoothCount, "dof_smooth_count", 2},
            {&s.dofSmoothStart, "dof_smooth_start", 0.5f},
            {&s.dofSmoothStep, "dof_smooth_step", 0.2f},
            {&s.dofMinimalFocusDistance, "dof_minimal_focus_distance", 1.0f},
            {&s.dofMaximumFocusDistance, "dof_maximum_focus_distance", 20.0f},
            {&s.dofMaximumFocusAimDistance, "dof_maximum_focus_aim_distance", 20.0f},
            {&s.dofMaximumFocusAngle, "dof_maximum_focus_angle", 0.75f},
            {&s.wideBlackHolesFix, "wide_black_holes_fix", 0.0f}}},
          {"custom", {{&s.fixedAspectRatio, "fixed_aspect_ratio", true}}}};
}

// The modes' field of view and the shot blender's, whose default is the
// modes' own.
constexpr float kCameraFov = 73.0f;

}  // namespace

SceneCameraSettings::SceneCameraSettings() { setSettingDefaults(sceneCameraTable(*this)); }

SceneCameraSettings& sceneCameraSettings() {
  static SceneCameraSettings settings;
  return settings;
}

void readSceneCameraSettings() {
  SceneCameraSettings& s = sceneCameraSettings();
  // Starts from the defaults again, so nothing from an earlier load survives when there is no
  // configuration.
  s = SceneCameraSettings();
  if (g_config) readSettingTable(*g_config, sceneCameraTable(s));
}

float configuredCameraFov() {
  return g_config ? g_config->readFloat("camera", "fov", kCameraFov) : kCameraFov;
}

// With fov at 80 and no camera_fov this gives 80; with neither it gives 73.
float configuredShotCameraFov() {
  const float fov = configuredCameraFov();
  return g_config ? g_config->readFloat("camera", "camera_fov", fov) : fov;
}
