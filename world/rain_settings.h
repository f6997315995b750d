// The settings of section "rain": how many cells around the camera's cell
// the rain is drawn in, and the base of its thinning with the distance.
#pragma once

#include <cstdint>

struct RainMapSettings {
  // Every setting at its code default (the rows of the reader).
  RainMapSettings();

  int32_t fieldX;  // cells on each side of the camera's cell along x
  int32_t fieldZ;  // and along z
  float minPower;
};

RainMapSettings& rainMapSettings();
// Reads section "rain"; run with the sky settings at every configuration
// pass.
void readRainMapSettings();
