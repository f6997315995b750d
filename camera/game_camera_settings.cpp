#include "camera/game_camera_settings.h"

#include "core/config_store.h"

GameCameraSettings& gameCameraSettings() {
  static GameCameraSettings settings;
  return settings;
}

void readGameCameraSettings() {
  GameCameraSettings& s = gameCameraSettings();
  s = GameCameraSettings();
  if (!g_config) return;
  ConfigStore& c = *g_config;
  s.smoothCount = c.readInt("camera", "smooth_count", 3);
  s.smoothDelay = c.readFloat("camera", "smooth_delay", 0.9f);
  s.smoothStep = c.readFloat("camera", "smooth_step", 0.1f);
  s.deadZoneLeft = c.readFloat("camera", "dead_zone_pixels_left", 150.0f);
  s.deadZoneRight = c.readFloat("camera", "dead_zone_pixels_right", 150.0f);
  s.deadZoneTop = c.readFloat("camera", "dead_zone_pixels_top", 150.0f);
  s.deadZoneBottom = c.readFloat("camera", "dead_zone_pixels_bottom", 150.0f);
  s.eyeOffsetCoeff = c.readFloat("camera", "eye_offset_coeff", 0.0f);
  s.eyeOffsetMinRange = c.readFloat("camera", "eye_offset_min_range", 1.0f);
  s.eyeOffsetMaxRange = c.readFloat("camera", "eye_offset_max_range", 25.0f);
  s.ropeSpringCoeff = c.readFloat("camera", "rope_spring_coeff", 0.01f);
  s.ropeLength = c.readFloat("camera", "rope_length", 1.0f);
  s.flyerAngle = c.readFloat("camera", "flyer_angle", 0.0f);
  s.flyerOffset = c.readFloat("camera", "flyer_offset", 1.0f);
  s.flyerMaxDistance = c.readFloat("camera", "flyer_max_distance", 1.5f);
  s.flyerMinDistance = c.readFloat("camera", "flyer_min_distance", 0.8f);
  s.flyerAlignSpeed = c.readFloat("camera", "flyer_align_speed", 0.02f);
  s.flyerOffsetCoeff = c.readFloat("camera", "flyer_offset_coeff", 1.4f);
  s.flyerPhysicsTest = c.readBool("camera", "flyer_physics_test", true);
  s.flyerPhysicsOffset = c.readFloat("camera", "flyer_physics_offset", 0.5f);
}
