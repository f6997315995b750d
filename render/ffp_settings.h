// The settings of section "render_ffp" that tune the fixed-function element
// passes: the water's three scrolling wave layers and its blend factor, and
// switches that leave out overlay materials, lighting and the water passes.
#pragma once

struct FfpSettings {
  // Every setting at its code default (the rows of the reader).
  FfpSettings();

  static constexpr int kWaveStages = 3;

  float waveScale[kWaveStages];
  float waveSpeedX[kWaveStages];
  float waveSpeedY[kWaveStages];
  float blendSpeed;
  float blendAmp;
  float blendBase;
  bool disableOverlayRender;
  bool disableLighting;
  bool disableWaterAmbient;
  bool disableWaterLightpass;
};

FfpSettings& ffpSettings();
// Reads the "render_ffp" keys with their code defaults; run at every
// configuration pass by the render settings reader.
void loadFfpSettings();
