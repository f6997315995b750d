/*
 * Binds each setting of the section to its field and default in one table, which serves both to
 * fill in defaults and to read the configuration. One shared object, created at first use, holds
 * the result.
 */
#include "camera/game_camera_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

// The rows point into `s`, so a table must not be used after the settings it was built for are
// gone.
SettingTable gameCameraTable(GameCameraSettings& s) {
  return {{"camera",
           {{&s.smoothCount, "smooth_count", 3},
            {&s.smoothDelay, "smooth_delay", 0.9f},
            {&s.smoothStep, "smooth_step", 0.1f},
            {&s.deadZoneLeft, "dead_zone_pixels_left", 150.0f},
            {&s.deadZoneRight, "dead_zone_pixels_right", 150.0f},
            {&s.deadZoneTop, "dead_zone_pixels_top", 150.0f},
            {&s.deadZoneBottom, "dead_zone_pixels_bottom", 150.0f},
            {&s.eyeOffsetCoeff, "eye_offset_coeff", 0.0f},
            {&s.eyeOffsetMinRange, "eye_offset_min_range", 1.0f},
            {&s.eyeOffsetMaxRange, "eye_offset_max_range", 25.0f},
            {&s.ropeSpringCoeff, "rope_spring_coeff", 0.01f},
            {&s.ropeLength, "rope_length", 1.0f},
            {&s.flyerAngle, "flyer_angle", 0.0f},
            {&s.flyerOffset, "flyer_offset", 1.0f},
            {&s.flyerMaxDistance, "flyer_max_distance", 1.5f},
            {&s.flyerMinDistance, "flyer_min_distance", 0.8f},
            {&s.flyerAlignSpeed, "flyer_align_speed", 0.02f},
            {&s.flyerOffsetCoeff, "flyer_offset_coeff", 1.4f},
            {&s.flyerPhysicsTest, "flyer_physics_test", true},
            {&s.flyerPhysicsOffset, "flyer_physics_offset", 0.5f}}}};
}

}  // namespace

GameCameraSettings::GameCameraSettings() { setSettingDefaults(gameCameraTable(*this)); }

GameCameraSettings& gameCameraSettings() {
  static GameCameraSettings settings;
  return settings;
}

void readGameCameraSettings() {
  GameCameraSettings& s = gameCameraSettings();
  // Going back to the defaults first keeps a value of the earlier configuration from surviving
  // when the new one no longer sets its key.
  s = GameCameraSettings();
  if (g_config) readSettingTable(*g_config, gameCameraTable(s));
}
