// The material state of the next draw: blend, alpha test, cull, depth test
// and fog choices and the textures of the 16 stages, each remembered with
// whether it still has to be written, so a draw sends only what changed.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

class RenderStateCache;

// The alpha references of the alpha test modes, 0..255 as configured.
struct AlphaSettings {
  float sharp = 127.0f;
  float smooth = 1.0f;
  float mask = 254.0f;
};

AlphaSettings& alphaSettings();
// Reads "alpha_sharp", "alpha_smooth" and "alpha_mask" of section render.
void loadAlphaSettings();

class MaterialStateBlock {
 public:
  static constexpr int kStages = 16;

  // Alpha test modes.
  static constexpr int kAlphaOff = 0;
  static constexpr int kAlphaSharp = 1;
  static constexpr int kAlphaSmooth = 2;
  static constexpr int kAlphaMask = 3;
  // Cull modes.
  static constexpr int kCullNone = 0;
  static constexpr int kCullClockwise = 1;
  static constexpr int kCullCounterClockwise = 2;
  // Fog modes.
  static constexpr int kFogOff = 0;
  static constexpr int kFogLinear = 1;
  static constexpr int kFogExponential = 2;
  static constexpr int kFogExponentialSquared = 3;

  // Forgets what was applied and every stage's texture; the chosen modes
  // and fog values stay, so the next apply writes all of them again.
  void reset();

  // Each setter stores a different value and marks it for writing; an
  // equal value changes nothing. Values outside the tables are stored and
  // later write nothing.
  void setAlphaTest(int mode);
  void setBlend(int mode);
  void setCull(int mode);
  // 1 ALWAYS, 2 LESS, 3 GREATER, 4 EQUAL, 5 NOTEQUAL, 6 LESSEQUAL,
  // 7 GREATEREQUAL.
  void setDepthFunction(int function);
  // Linear fog takes start and end; the exponential modes take the density
  // first and ignore the second. Mode 0 with both 0 switches fog off.
  void setFog(int mode, float first, float second);
  void setFogColor(float red, float green, float blue);

  // Marks the stage's texture as set; a different texture is stored and
  // written again at the next apply. Stages outside 0..15 are ignored:
  // their numbers come from content (shader constant tables).
  void setTexture(uint32_t stage, platform::IDirect3DBaseTexture9* texture);

  // Writes fog (every time), then the unapplied cull, alpha test, blend and
  // depth function into the cache, then the unapplied stage textures
  // straight to the cache's device (textures do not go through the cache);
  // without a device no texture is written.
  void apply(RenderStateCache& cache);

  int alphaTest() const { return m_alphaTest; }
  int blend() const { return m_blend; }
  int cull() const { return m_cull; }
  int depthFunction() const { return m_depthFunction; }
  int fogMode() const { return m_fogMode; }
  bool blendApplied() const { return m_blendApplied; }

  platform::IDirect3DBaseTexture9* texture(uint32_t stage) const {
    return stage < uint32_t(kStages) ? m_stages[stage].texture : nullptr;
  }
  bool textureSet(uint32_t stage) const { return stage < uint32_t(kStages) && m_stages[stage].set; }
  bool textureApplied(uint32_t stage) const {
    return stage < uint32_t(kStages) && m_stages[stage].applied;
  }

 private:
  struct Stage {
    platform::IDirect3DBaseTexture9* texture = nullptr;
    bool set = false;
    bool applied = false;
  };

  void applyFog(RenderStateCache& cache);
  void applyCull(RenderStateCache& cache);
  void applyAlphaTest(RenderStateCache& cache);
  void applyBlend(RenderStateCache& cache);
  void applyDepthFunction(RenderStateCache& cache);
  void applyTextures(RenderStateCache& cache);
  // The fog colour as the blend wants it.
  uint32_t fogColour() const;

  Stage m_stages[kStages];
  // The stages set and not yet applied.
  uint32_t m_unappliedTextures = 0;
  bool m_alphaTestApplied = false;
  bool m_blendApplied = false;
  bool m_cullApplied = false;
  bool m_fogApplied = false;
  bool m_depthApplied = false;

  int m_alphaTest = kAlphaOff;
  int m_blend = 0;
  int m_cull = kCullCounterClockwise;
  int m_depthFunction = 6;
  int m_fogMode = kFogOff;
  float m_fogParams[2] = {0.0f, 0.0f};
  float m_fogColor[3] = {0.0f, 0.0f, 0.0f};
};
