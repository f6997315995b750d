// The settings of section "rain": how many cells around the camera's cell
// the rain is drawn in, and the base of its thinning with the distance.
#pragma once

#include <cstdint>

struct RainMapSettings {
  int32_t fieldX = 3;  // cells on each side of the camera's cell along x
  int32_t fieldZ = 3;  // and along z
  float minPower = 1.1f;
};

RainMapSettings& rainMapSettings();
// Reads section "rain"; run with the sky settings at every configuration
// pass.
void readRainMapSettings();
