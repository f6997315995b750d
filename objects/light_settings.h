// The settings of the light object: section "debug" key "debug_light_name"
// and section "render" key "fill_color_diffuse_mult".
#pragma once

#include <string>

struct LightSettings {
  // Every setting at its code default (the rows of the reader).
  LightSettings();

  std::string debugLightName;
  float fillColorDiffuseMult;
};

LightSettings& lightSettings();
// Reads the two keys; run at every configuration pass.
void loadLightSettings();
