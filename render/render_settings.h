// The render settings of section render (frame pacing, loading frames, the
// HDR chain's tuning, the background colour, the interface's virtual screen
// size) and their reader, which then runs the render readers of the other
// parts in a fixed order. Later parts connect their readers by name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/argb_color.h"

struct RenderSettings {
  int syncQueryLength = 3;
  float progressMaxFps = 12.0f;
  float shadowOffset = 0.007f;
  bool hdrDisableBloomBlur = false;
  bool hdrDisableDepthBlur = false;
  bool hdrDebugDownscale = false;
  bool hdrDebugPoisson = false;
  int hdrBackBufferDownscalePower = 0;
  int hdrBloomDownsamplePower = 1;
  float hdrBloomBlurGaussianCoeff = 5.0f;
  float hdrBloomBlurOffsetX = 4.0f;
  float hdrBloomBlurOffsetY = 4.0f;
  float hdrDepthBlurGaussianCoeff = 5.0f;
  float hdrDepthBlurOffsetX = 1.0f;
  float hdrDepthBlurOffsetY = 1.0f;
  int hdrDepthDownscalePower = 0;
  float hdrShadowBlurGaussianCoeff = 3.0f;
  float hdrTexelXOffset = -0.5f;
  float hdrTexelYOffset = -0.5f;
  float hdrPoissonDofTexelXOffset = 1.0f;
  float hdrPoissonDofTexelYOffset = 1.0f;
  // The configured 0..255 value divided by 255.
  float hdrDepthAlphaClip = 127.0f / 255.0f;
  // The back-buffer clear colour.
  ARGBColor backColor{0.0f, 0.0f, 0.0f, 1.0f};
  // The interface's virtual screen size.
  int sfVirtualWidth = 1024;
  int sfVirtualHeight = 768;
};

RenderSettings& renderSettings();

// The soft shadows' settings of section shadow, the shadow targets' sizes
// among them.
struct ShadowSettings {
  bool blurDisable = false;
  // Blur offset in texels when the chosen caster's light set gives none.
  float blurOffset = 1.5f;
  int textureMinSize = 64;
  // Smallest atlas cell in texels.
  int textureMinItem = 64;
  int textureMaxWidth = 4096;
  int textureMaxHeight = 4096;
  // The cap of each side of the soft-shadow targets at high details.
  int softTextureMax = 1024;
  // Ranking thresholds on the squared diagonal of a caster's bounds.
  float minItemSize1 = 1.0f;
  float minItemSize2 = 0.25f;
  // Added to the depth range and to the depth of the shadow eye.
  float extraOffset = 0.0f;
};

ShadowSettings& shadowSettings();
// The reader of section shadow, run after the render keys.
void readShadowSettings();

// The settings reader of the configuration pass.
void loadRenderSettings();
// The interface's virtual screen size, the first reader after the keys.
void readVirtualScreenSettings();

// Connects the reader of that name (alpha, shadow, console, sky,
// fixed-function, render-cache or interface-module settings); false for an
// unknown name. Null disconnects it.
bool connectRenderSettingsReader(const char* name, void (*read)());
// The names of the readers that nothing has connected.
std::vector<std::string> unconnectedRenderSettingsReaders();
// Test hook: the name of each reader as loadRenderSettings reaches it.
void setRenderSettingsReaderTrace(std::function<void(const char*)> trace);
