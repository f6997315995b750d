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
  // Every setting at its code default (the rows of the reader).
  RenderSettings();

  int syncQueryLength;
  float progressMaxFps;
  float shadowOffset;
  bool hdrDisableBloomBlur;
  bool hdrDisableDepthBlur;
  bool hdrDebugDownscale;
  bool hdrDebugPoisson;
  int hdrBackBufferDownscalePower;
  int hdrBloomDownsamplePower;
  float hdrBloomBlurGaussianCoeff;
  float hdrBloomBlurOffsetX;
  float hdrBloomBlurOffsetY;
  float hdrDepthBlurGaussianCoeff;
  float hdrDepthBlurOffsetX;
  float hdrDepthBlurOffsetY;
  int hdrDepthDownscalePower;
  float hdrShadowBlurGaussianCoeff;
  float hdrTexelXOffset;
  float hdrTexelYOffset;
  float hdrPoissonDofTexelXOffset;
  float hdrPoissonDofTexelYOffset;
  // The configured 0..255 value divided by 255.
  float hdrDepthAlphaClip;
  // The back-buffer clear colour.
  ARGBColor backColor{0.0f, 0.0f, 0.0f, 1.0f};
  // The interface's virtual screen size.
  int sfVirtualWidth;
  int sfVirtualHeight;
};

RenderSettings& renderSettings();

// The soft shadows' settings of section shadow, the shadow targets' sizes
// among them.
struct ShadowSettings {
  // Every setting at its code default (the rows of the reader).
  ShadowSettings();

  bool blurDisable;
  // Blur offset in texels when the chosen caster's light set gives none.
  float blurOffset;
  int textureMinSize;
  // Smallest atlas cell in texels.
  int textureMinItem;
  int textureMaxWidth;
  int textureMaxHeight;
  // The cap of each side of the soft-shadow targets at high details.
  int softTextureMax;
  // Ranking thresholds on the squared diagonal of a caster's bounds.
  float minItemSize1;
  float minItemSize2;
  // Added to the depth range and to the depth of the shadow eye.
  float extraOffset;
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
