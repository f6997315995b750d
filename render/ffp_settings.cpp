// The reader of the fixed-function settings.
#include "render/ffp_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

// Binds each field of an FfpSettings to its key and code default in one table. The constructor
// writes the defaults from these rows, and loadFfpSettings reads the same rows from the
// configuration into the shared instance. A field added to the struct needs a row here, because
// the constructor sets nothing by other means.
SettingTable ffpTable(FfpSettings& s) {
  return {{"render_ffp",
           {{&s.waveScale[0], "ffp_water_wave_scale0", 1.0f},
            {&s.waveScale[1], "ffp_water_wave_scale1", 0.75f},
            {&s.waveScale[2], "ffp_water_wave_scale2", 0.5f},
            {&s.waveSpeedX[0], "ffp_water_wave_speedX0", 0.1f},
            {&s.waveSpeedY[0], "ffp_water_wave_speedY0", -0.05f},
            {&s.waveSpeedX[1], "ffp_water_wave_speedX1", -0.1f},
            {&s.waveSpeedY[1], "ffp_water_wave_speedY1", 0.1f},
            {&s.waveSpeedX[2], "ffp_water_wave_speedX2", 0.015f},
            {&s.waveSpeedY[2], "ffp_water_wave_speedY2", -0.005f},
            {&s.blendSpeed, "ffp_water_wave_blend_speed", 4.0f},
            {&s.blendAmp, "ffp_water_wave_blend_amp", 0.1f},
            {&s.blendBase, "ffp_water_wave_blend_base", 0.5f},
            {&s.disableOverlayRender, "ffp_disable_overlay_render", false},
            {&s.disableLighting, "ffp_disable_lighting", false},
            {&s.disableWaterAmbient, "ffp_disable_water_ambient", false},
            {&s.disableWaterLightpass, "ffp_disable_water_lightpass", true}}}};
}

}  // namespace

FfpSettings::FfpSettings() { setSettingDefaults(ffpTable(*this)); }

FfpSettings& ffpSettings() {
  // Built on the first call, so the defaults are in place even before a configuration has been
  // read.
  static FfpSettings settings;
  return settings;
}

void loadFfpSettings() {
  // Without a configuration store the current values stay as they are.
  if (g_config) readSettingTable(*g_config, ffpTable(ffpSettings()));
}
