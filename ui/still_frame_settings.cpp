// Reading the interface's settings.
#include "ui/still_frame_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"
#include "ui/still_frame_effect.h"
#include "ui/still_frame_item_particles.h"

namespace {

// Binds each field of the given struct to its key and default in one row, and is rebuilt for every
// use. The constructor applies the defaults through it and the reader fills the shared struct
// through it, so both go by the same rows. The numeric and bool fields have no initialisers in the
// struct, so a new one needs a row here or it starts with an indeterminate value.
SettingTable stillFrameTable(StillFrameSettings& s) {
  return {{"debug", {{&s.debugItemName, "debug_sf_name", ""}}},
          {"stillframe",
           {{&s.gravitation[0], "default_sf_gravitation.x", 0.0f},
            {&s.gravitation[1], "default_sf_gravitation.y", -500.0f},
            {&s.gravitation[2], "default_sf_gravitation.z", 0.0f},
            {&s.mouseHoldStartTime, "mouse_hold_start_time", 0.75f},
            {&s.mouseHoldStartDistance, "mouse_hold_start_distance", 50},
            {&s.supportDelayedOver, "support_delayed_over", true},
            {&s.supportHardwareCursor, "support_game_hardware_cursor", true},
            {&s.delayedOverMinTime, "delayed_over_min_time", 0.0f},
            {&s.delayedOverMaxTime, "delayed_over_max_time", 1.0f},
            {&s.delayedOverMinSpeed, "delayed_over_min_speed", 50.0f},
            {&s.delayedOverMaxSpeed, "delayed_over_max_speed", 200.0f},
            {&s.alphaRef, "alpharef", 10.0f},
            {&s.maxTesselateSquare, "max_tesselate_square", 200}}}};
}

}  // namespace

StillFrameSettings::StillFrameSettings() { setSettingDefaults(stillFrameTable(*this)); }

// Built on the first call with the code defaults in place, so callers get usable values even
// before a configuration is read.
StillFrameSettings& stillFrameSettings() {
  static StillFrameSettings settings;
  return settings;
}

void readStillFrameSettings() {
  // Without a configuration the current values stay, and the two readers below are not run either.
  if (!g_config) return;
  readSettingTable(*g_config, stillFrameTable(stillFrameSettings()));
  readBlurOffsetMultiplier();
  readParticleMaskSetting();
}
