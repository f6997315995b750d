// The settings of section "render_ffp" that tune the fixed-function element
// passes: the water's three scrolling wave layers and its blend factor, and
// switches that leave out overlay materials, lighting and the water passes.
#pragma once

struct FfpSettings {
  static constexpr int kWaveStages = 3;

  float waveScale[kWaveStages] = {1.0f, 0.75f, 0.5f};
  float waveSpeedX[kWaveStages] = {0.1f, -0.1f, 0.015f};
  float waveSpeedY[kWaveStages] = {-0.05f, 0.1f, -0.005f};
  float blendSpeed = 4.0f;
  float blendAmp = 0.1f;
  float blendBase = 0.5f;
  bool disableOverlayRender = false;
  bool disableLighting = false;
  bool disableWaterAmbient = false;
  bool disableWaterLightpass = true;
};

FfpSettings& ffpSettings();
// Reads the "render_ffp" keys with their code defaults; run at every
// configuration pass by the render settings reader.
void loadFfpSettings();
