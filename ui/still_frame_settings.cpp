// Reading the interface's settings.
#include "ui/still_frame_settings.h"

#include "core/config_store.h"
#include "ui/still_frame_effect.h"
#include "ui/still_frame_item_particles.h"

StillFrameSettings& stillFrameSettings() {
  static StillFrameSettings settings;
  return settings;
}

void readStillFrameSettings() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  StillFrameSettings& s = stillFrameSettings();
  s.debugItemName = c.readString("debug", "debug_sf_name", "");
  s.gravitation[0] = c.readFloat("stillframe", "default_sf_gravitation.x", 0.0f);
  s.gravitation[1] = c.readFloat("stillframe", "default_sf_gravitation.y", -500.0f);
  s.gravitation[2] = c.readFloat("stillframe", "default_sf_gravitation.z", 0.0f);
  s.mouseHoldStartTime = c.readFloat("stillframe", "mouse_hold_start_time", 0.75f);
  s.mouseHoldStartDistance = c.readInt("stillframe", "mouse_hold_start_distance", 50);
  s.supportDelayedOver = c.readBool("stillframe", "support_delayed_over", true);
  s.supportHardwareCursor = c.readBool("stillframe", "support_game_hardware_cursor", true);
  s.delayedOverMinTime = c.readFloat("stillframe", "delayed_over_min_time", 0.0f);
  s.delayedOverMaxTime = c.readFloat("stillframe", "delayed_over_max_time", 1.0f);
  s.delayedOverMinSpeed = c.readFloat("stillframe", "delayed_over_min_speed", 50.0f);
  s.delayedOverMaxSpeed = c.readFloat("stillframe", "delayed_over_max_speed", 200.0f);
  s.alphaRef = c.readFloat("stillframe", "alpharef", 10.0f);
  s.maxTesselateSquare = c.readInt("stillframe", "max_tesselate_square", 200);
  readBlurOffsetMultiplier();
  readParticleMaskSetting();
}
