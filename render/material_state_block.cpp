// The material state block's choices, the alpha settings and the apply
// that turns the choices into render states.
#include "render/material_state_block.h"

#include <cmath>
#include <cstring>

#include "core/config_store.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"

using namespace platform;

namespace {

// Holds the next draw's state choices and writes them to the device when `apply` runs. The setters
// only store a value and clear its applied flag, so several changes before one `apply` cost one
// write. `apply` turns each pending choice into render states through the tables here and sends
// them through the cache, while textures go straight to the device. Blend choice also reaches
// beyond blending: it decides depth writing and whether fog is black. The alpha references are
// shared by all blocks through `alphaSettings`.
struct BlendRow {
  bool depthWrite;
  bool blendEnable;
  D3DBLEND source;
  D3DBLEND destination;
};

// Blend modes 0 to 14 by index; mode 6 has no row and writes nothing.
constexpr int kBlendModes = 15;
constexpr int kNoBlendRow = 6;
constexpr BlendRow kBlendRows[kBlendModes] = {
    {true, false, D3DBLEND_ONE, D3DBLEND_ZERO},               // 0
    {false, false, D3DBLEND_ONE, D3DBLEND_ZERO},              // 1
    {false, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},   // 2
    {true, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},    // 3
    {false, true, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA},        // 4
    {false, true, D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA},       // 5
    {false, false, D3DBLEND_ZERO, D3DBLEND_ZERO},             // 6 (unused)
    {false, true, D3DBLEND_SRCALPHA, D3DBLEND_ONE},           // 7
    {false, true, D3DBLEND_ONE, D3DBLEND_ONE},                // 8
    {false, true, D3DBLEND_ZERO, D3DBLEND_ONE},               // 9
    {false, true, D3DBLEND_SRCALPHA, D3DBLEND_INVDESTCOLOR},  // 10
    {false, true, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA},   // 11
    {true, true, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA},    // 12
    {false, true, D3DBLEND_ONE, D3DBLEND_ZERO},               // 13
    {true, true, D3DBLEND_ONE, D3DBLEND_ZERO},                // 14
};

// Depth functions 1 to 7 by index; index 0 is no function.
constexpr D3DCMPFUNC kDepthFunctions[8] = {
    D3DCMPFUNC(0), D3DCMP_ALWAYS,   D3DCMP_LESS,      D3DCMP_GREATER,
    D3DCMP_EQUAL,  D3DCMP_NOTEQUAL, D3DCMP_LESSEQUAL, D3DCMP_GREATEREQUAL,
};

// The operation and factors are written even with blending off, so no value of an earlier draw
// survives. Separate alpha blending is switched off so that the alpha channel uses the same two
// factors as the colour.
void writeBlend(RenderStateCache& cache, bool enable, D3DBLEND source, D3DBLEND destination) {
  cache.setRenderState(D3DRS_ALPHABLENDENABLE, enable ? 1u : 0u);
  cache.setRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  cache.setRenderState(D3DRS_SRCBLEND, source);
  cache.setRenderState(D3DRS_DESTBLEND, destination);
  cache.setRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 0u);
}

// Additive and premultiplied blends would brighten fogged pixels, so they
// fade into black instead of the fog colour.
bool blendTakesBlackFog(int mode) { return mode == 4 || mode == 7 || mode == 8; }

// The configured value may be anything; the device compares 8-bit alphas.
uint32_t alphaReference(float setting) {
  // Written as a negated test so that NaN, which fails every comparison, also gives 0 and never
  // reaches `lround`. In range, 126.5 rounds to 127; 300 is caught by the next line and gives 255.
  if (!(setting > 0.0f)) return 0;
  if (setting > 255.0f) return 255;
  return uint32_t(std::lround(setting));
}

}  // namespace

AlphaSettings& alphaSettings() {
  static AlphaSettings settings;
  return settings;
}

void loadAlphaSettings() {
  // Without a configuration the current references stay. New ones reach the device when the alpha
  // test is next written, that is after a mode change or a `reset`.
  if (!g_config) return;
  AlphaSettings& s = alphaSettings();
  s.sharp = g_config->readFloat("render", "alpha_sharp", 127.0f);
  s.smooth = g_config->readFloat("render", "alpha_smooth", 1.0f);
  s.mask = g_config->readFloat("render", "alpha_mask", 254.0f);
}

void MaterialStateBlock::reset() {
  m_alphaTestApplied = m_blendApplied = m_cullApplied = m_fogApplied = m_depthApplied = false;
  // The texture pointers go too, so a stage must be set again before `apply` binds anything to it.
  // A null texture set after this still counts as unapplied and is written.
  for (Stage& stage : m_stages) stage = Stage();
  m_unappliedTextures = 0;
}

void MaterialStateBlock::setAlphaTest(int mode) {
  if (mode == m_alphaTest) return;
  m_alphaTest = mode;
  // Going from mode 0 to 3 and back to 0 before an `apply` leaves the flag cleared; that costs a
  // repeated write but never misses one.
  m_alphaTestApplied = false;
}

void MaterialStateBlock::setBlend(int mode) {
  if (mode == m_blend) return;
  m_blend = mode;
  m_blendApplied = false;
}

void MaterialStateBlock::setCull(int mode) {
  if (mode == m_cull) return;
  m_cull = mode;
  m_cullApplied = false;
}

void MaterialStateBlock::setDepthFunction(int function) {
  if (function == m_depthFunction) return;
  m_depthFunction = function;
  m_depthApplied = false;
}

void MaterialStateBlock::setFog(int mode, float first, float second) {
  if (mode == m_fogMode && first == m_fogParams[0] && second == m_fogParams[1]) return;
  m_fogMode = mode;
  m_fogParams[0] = first;
  m_fogParams[1] = second;
  m_fogApplied = false;
}

void MaterialStateBlock::setFogColor(float red, float green, float blue) {
  const float colour[3] = {red, green, blue};
  // The comparison is bitwise, so 0.0 and -0.0 count as different, which at worst stores an equal
  // colour again.
  if (std::memcmp(colour, m_fogColor, sizeof colour) == 0) return;
  std::memcpy(m_fogColor, colour, sizeof colour);
  m_fogApplied = false;
}

void MaterialStateBlock::setTexture(uint32_t stage, IDirect3DBaseTexture9* texture) {
  // The cast callers make of a -1 binding becomes a huge unsigned number and stops here. The bound
  // also keeps the shift below within the mask.
  if (stage >= uint32_t(kStages)) return;
  Stage& s = m_stages[stage];
  s.set = true;
  if (s.texture != texture) {
    // Only the pointer is stored, without a reference of its own, so the texture must stay alive
    // until `apply` has bound it or another one replaces it.
    s.texture = texture;
    s.applied = false;
  }
  // Tested outside the comparison above because a stage fresh from `reset` can be handed the null
  // it already holds and still need writing.
  if (!s.applied) m_unappliedTextures |= 1u << stage;
}

void MaterialStateBlock::apply(RenderStateCache& cache) {
  applyFog(cache);
  applyCull(cache);
  applyAlphaTest(cache);
  applyBlend(cache);
  // A smooth alpha test without a blend of its own still has to blend its
  // soft edges; the blend stays unapplied so the next apply decides again.
  if (m_alphaTest == kAlphaSmooth && (m_blend == 0 || m_blend == 1)) {
    // Runs after `applyBlend` to override the factors just written. Depth writing keeps what the
    // row chose: on for blend 0, off for blend 1. If the alpha test is then switched off, the
    // cleared flag makes the next `apply` write the opaque row again.
    writeBlend(cache, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    m_blendApplied = false;
  }
  applyDepthFunction(cache);
  applyTextures(cache);
}

uint32_t MaterialStateBlock::fogColour() const {
  // Depends on the chosen blend, not the applied one, so fog may be written before the blend.
  // Changing blend 2 to 7 turns the colour black without any call to `setFogColor`, one reason fog
  // cannot rely on its own setters alone.
  return blendTakesBlackFog(m_blend) ? 0u
                                     : colorToD3DColor(m_fogColor[0], m_fogColor[1], m_fogColor[2]);
}

void MaterialStateBlock::applyFog(RenderStateCache& cache) {
  // Fog goes out at every apply; the cache drops the values that did not
  // change.
  switch (m_fogMode) {
    case kFogOff:
      cache.setRenderState(D3DRS_FOGENABLE, 0u);
      break;
    case kFogLinear:
      cache.setRenderState(D3DRS_FOGENABLE, 1u);
      cache.setRenderState(D3DRS_RANGEFOGENABLE, 0u);
      // Vertex fog is switched off so that the per-pixel table mode below decides the fog.
      cache.setRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
      cache.setRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
      cache.setRenderStateFloat(D3DRS_FOGSTART, m_fogParams[0]);
      cache.setRenderStateFloat(D3DRS_FOGEND, m_fogParams[1]);
      cache.setRenderState(D3DRS_FOGCOLOR, fogColour());
      break;
    case kFogExponential:
    case kFogExponentialSquared:
      cache.setRenderState(D3DRS_FOGENABLE, 1u);
      cache.setRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
      cache.setRenderState(D3DRS_FOGTABLEMODE,
                           m_fogMode == kFogExponential ? D3DFOG_EXP : D3DFOG_EXP2);
      cache.setRenderStateFloat(D3DRS_FOGDENSITY, m_fogParams[0]);
      cache.setRenderState(D3DRS_FOGCOLOR, fogColour());
      break;
    default:
      return;
  }
  m_fogApplied = true;
}

void MaterialStateBlock::applyCull(RenderStateCache& cache) {
  if (m_cullApplied) return;
  static constexpr D3DCULL kCulls[3] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
  // An index outside the table, such as -1, leaves the device's cull mode from earlier draws in
  // force, yet still counts as applied.
  if (m_cull >= 0 && m_cull < 3) cache.setRenderState(D3DRS_CULLMODE, kCulls[m_cull]);
  m_cullApplied = true;
}

void MaterialStateBlock::applyAlphaTest(RenderStateCache& cache) {
  if (m_alphaTestApplied) return;
  const AlphaSettings& settings = alphaSettings();
  switch (m_alphaTest) {
    case kAlphaOff:
      cache.setRenderState(D3DRS_ALPHATESTENABLE, 0u);
      break;
    case kAlphaSharp:
    case kAlphaSmooth:
    case kAlphaMask: {
      const float reference = m_alphaTest == kAlphaSharp    ? settings.sharp
                              : m_alphaTest == kAlphaSmooth ? settings.smooth
                                                            : settings.mask;
      cache.setRenderState(D3DRS_ALPHATESTENABLE, 1u);
      cache.setRenderState(D3DRS_ALPHAREF, alphaReference(reference));
      // The mask test runs the other way round: with the defaults, sharp passes alpha 127 and
      // above, smooth drops only alpha 0, and mask passes 0 to 254 and drops 255.
      cache.setRenderState(D3DRS_ALPHAFUNC,
                           m_alphaTest == kAlphaMask ? D3DCMP_LESSEQUAL : D3DCMP_GREATEREQUAL);
      break;
    }
    default:
      break;
  }
  m_alphaTestApplied = true;
}

void MaterialStateBlock::applyBlend(RenderStateCache& cache) {
  if (m_blendApplied) return;
  if (m_blend >= 0 && m_blend < kBlendModes && m_blend != kNoBlendRow) {
    const BlendRow& row = kBlendRows[m_blend];
    // Depth writing is part of the blend row and changes only here. Mode 7, for example, switches
    // it off and adds the source scaled by its alpha; mode 6 keeps whatever the last row wrote.
    cache.setRenderState(D3DRS_ZWRITEENABLE, row.depthWrite ? 1u : 0u);
    writeBlend(cache, row.blendEnable, row.source, row.destination);
  }
  m_blendApplied = true;
}

void MaterialStateBlock::applyDepthFunction(RenderStateCache& cache) {
  if (m_depthApplied) return;
  if (m_depthFunction >= 1 && m_depthFunction <= 7) {
    // The index is not the Direct3D value, so it must go through the table: 6, the default,
    // becomes D3DCMP_LESSEQUAL, whose own value is 4.
    cache.setRenderState(D3DRS_ZFUNC, kDepthFunctions[m_depthFunction]);
  }
  m_depthApplied = true;
}

void MaterialStateBlock::applyTextures(RenderStateCache& cache) {
  if (m_unappliedTextures == 0) return;
  IDirect3DDevice9* device = cache.targetDevice();
  // Returns with the mask and flags untouched, so the pending textures are tried again at the next
  // `apply`.
  if (!device) return;
  for (uint32_t i = 0; i < uint32_t(kStages); ++i) {
    Stage& s = m_stages[i];
    if (!s.set || s.applied) continue;
    device->SetTexture(i, s.texture);
    s.applied = true;
  }
  m_unappliedTextures = 0;
}
