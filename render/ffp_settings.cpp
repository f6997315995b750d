// The reader of the fixed-function settings.
#include "render/ffp_settings.h"

#include "core/config_store.h"

FfpSettings& ffpSettings() {
  static FfpSettings settings;
  return settings;
}

void loadFfpSettings() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  FfpSettings& s = ffpSettings();
  const char* r = "render_ffp";
  s.waveScale[0] = c.readFloat(r, "ffp_water_wave_scale0", 1.0f);
  s.waveScale[1] = c.readFloat(r, "ffp_water_wave_scale1", 0.75f);
  s.waveScale[2] = c.readFloat(r, "ffp_water_wave_scale2", 0.5f);
  s.waveSpeedX[0] = c.readFloat(r, "ffp_water_wave_speedX0", 0.1f);
  s.waveSpeedY[0] = c.readFloat(r, "ffp_water_wave_speedY0", -0.05f);
  s.waveSpeedX[1] = c.readFloat(r, "ffp_water_wave_speedX1", -0.1f);
  s.waveSpeedY[1] = c.readFloat(r, "ffp_water_wave_speedY1", 0.1f);
  s.waveSpeedX[2] = c.readFloat(r, "ffp_water_wave_speedX2", 0.015f);
  s.waveSpeedY[2] = c.readFloat(r, "ffp_water_wave_speedY2", -0.005f);
  s.blendSpeed = c.readFloat(r, "ffp_water_wave_blend_speed", 4.0f);
  s.blendAmp = c.readFloat(r, "ffp_water_wave_blend_amp", 0.1f);
  s.blendBase = c.readFloat(r, "ffp_water_wave_blend_base", 0.5f);
  s.disableOverlayRender = c.readBool(r, "ffp_disable_overlay_render", false);
  s.disableLighting = c.readBool(r, "ffp_disable_lighting", false);
  s.disableWaterAmbient = c.readBool(r, "ffp_disable_water_ambient", false);
  s.disableWaterLightpass = c.readBool(r, "ffp_disable_water_lightpass", true);
}
