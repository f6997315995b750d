// The reader of the light settings.
#include "objects/light_settings.h"

#include "core/config_store.h"

LightSettings& lightSettings() {
  static LightSettings settings;
  return settings;
}

void loadLightSettings() {
  if (!g_config) return;
  LightSettings& s = lightSettings();
  // Read for the options file's sake; nothing singles a light out by it.
  s.debugLightName = g_config->readString("debug", "debug_light_name", "");
  s.fillColorDiffuseMult = g_config->readFloat("render", "fill_color_diffuse_mult", 0.5f);
}
