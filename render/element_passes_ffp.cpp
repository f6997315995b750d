// The fixed-function element passes but the water's: texture stage set-ups
// for diffuse, light-mapped, linked and default materials, the extra pass,
// and the choice of pass by material type. The water pass is in
// element_passes_ffp_water.cpp.
#include "render/element_passes.h"

#include <cmath>

#include "core/argb_color.h"
#include "render/ffp_settings.h"
#include "render/ffp_stage_setup.h"
#include "render/material_instance.h"
#include "render/model_element_instance.h"
#include "render/render_core.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"

using namespace platform;

namespace {

// In a set-up this makes setFfpStage skip the field, so the stage keeps the value an earlier draw
// gave it. The set-ups here use it for arguments that the chosen operation does not read.
constexpr uint32_t K = FfpStage::kKeep;
constexpr int kDepthLessEqual = 6;

// One-stage set-ups used by several passes.
constexpr FfpStage kTextureTimesFactor{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR,
                                       D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR,
                                       0, D3DTA_CURRENT};
// The light half of the linked scheme: texture plus vertex light replaces the colour in CURRENT,
// while the alpha is fetched from TEMP, where stage 0 has put the surface. It works only after a
// stage 0 that writes to TEMP.
constexpr FfpStage kLinkedLightAdd{D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                                   D3DTOP_SELECTARG1, D3DTA_TEMP, K,
                                   1, D3DTA_CURRENT};
// Multiplies the light sum by the surface and doubles it. A light map of 0.3 and a vertex light of
// 0.2 make 0.5, so a surface value of 0.6 comes out as 0.6 * 0.5 * 2 = 0.6, unchanged.
constexpr FfpStage kLinkedCombine{D3DTOP_MODULATE2X, D3DTA_CURRENT, D3DTA_TEMP,
                                  D3DTOP_DISABLE, K, K,
                                  0, D3DTA_CURRENT};

// Stage states outlive a draw, and the water's ambient pass turns two-coordinate transforms on for
// its wave stages. Without this reset a surface drawn after the water would be textured with
// scaled, scrolling coordinates.
void disableTransforms(RenderStateCache& cache, bool secondStage) {
  cache.setStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  if (secondStage) cache.setStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// The null test is for linkedSlot, a pointer that may be unset; the stage's texture is then left
// as it was.
void bindSlot(TextureSlot* slot, int32_t stage, int32_t filterKind) {
  if (slot) slot->bind(stage, filterKind, 0);
}

// The factor's alpha is how opacity reaches the stages, which multiply it with the texture's
// alpha. Opacities above 1 are capped before they are packed into a byte.
uint32_t opacityFactor(const ARGBColor& colour, float opacity) {
  return ffpPackColor(colour.r, colour.g, colour.b, std::fmin(opacity, 1.0f));
}

}  // namespace

// Goes through the state cache, so the cache's record and the device stay in step; setting a stage
// past it would break that.
void setFfpStage(RenderStateCache& cache, uint32_t stage, const FfpStage& setup) {
  const struct {
    D3DTEXTURESTAGESTATETYPE type;
    uint32_t value;
  } states[] = {
      {D3DTSS_COLOROP, setup.colorOp},       {D3DTSS_COLORARG1, setup.colorArg1},
      {D3DTSS_COLORARG2, setup.colorArg2},   {D3DTSS_ALPHAOP, setup.alphaOp},
      {D3DTSS_ALPHAARG1, setup.alphaArg1},   {D3DTSS_ALPHAARG2, setup.alphaArg2},
      {D3DTSS_TEXCOORDINDEX, setup.texCoordIndex}, {D3DTSS_RESULTARG, setup.result},
  };
  for (const auto& state : states) {
    if (state.value != FfpStage::kKeep) cache.setStageState(stage, state.type, state.value);
  }
}

// Converts alpha by the packer's own rule for red, which sits in bits 16 to 23. This and
// ffpPackColor both need colorToD3DColor to leave the top byte zero, since alpha is merged in
// there with an OR.
uint32_t ffpChannelByte(float value) { return colorToD3DColor(value, 0.0f, 0.0f) >> 16; }

uint32_t ffpPackColor(float red, float green, float blue, float alpha) {
  return (ffpChannelByte(alpha) << 24) | colorToD3DColor(red, green, blue);
}

// The alpha is not averaged but taken from the first colour. Red values of 0.2 and 0.6 give 0.4.
ARGBColor ffpMeanColor(const ARGBColor& a, const ARGBColor& b) {
  return ARGBColor((a.r + b.r) * 0.5f, (a.g + b.g) * 0.5f, (a.b + b.b) * 0.5f, a.a);
}

// The common gate of the passes that draw: null means the caller must return without touching any
// state. The pointers are tested first because the material is read right after. Only an opacity
// of exactly 0 counts as invisible.
RenderCore* ffpPassCore(const ElementPassArgs& args) {
  if (!g_renderCore || !args.material || !args.element) return nullptr;
  const MaterialInstance& m = *args.material;
  if (ffpSettings().disableOverlayRender && m.overlay) return nullptr;
  if (m.opacity == 0.0f) return nullptr;
  return g_renderCore;
}

// Call this before a pass sets a blend or alpha test of its own, as the water does, or the
// material's choice replaces it.
void ffpMaterialChoices(RenderCore& core, MaterialInstance& material) {
  // Without programs or samplers the binding only chooses the material's
  // alpha test, blend and fog.
  material.bind(nullptr, nullptr, nullptr, false);
  // Other passes leave other depth functions behind, such as the 1 of the shadow map pass, so it
  // is set anew for each fixed-function material.
  core.shaderManager->materialState().setDepthFunction(kDepthLessEqual);
}

// Direct3D ignores the texture stage operations while a pixel shader is set, so a pass that calls
// this must do so before it draws. The manager has to forget its current programs as well, or its
// record would no longer match the cleared device.
void ffpClearPrograms(RenderCore& core) {
  ShaderManager& shaders = *core.shaderManager;
  shaders.forgetProgram(shaders.currentVertexProgram());
  shaders.forgetProgram(shaders.currentPixelProgram());
  core.stateCache->clearShaders();
}

bool ffpDraw(RenderCore& core, const ElementPassArgs& args) {
  core.stateCache->setRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  args.element->drawPart(args.context, *args.material, args.lod, args.part, 0);
  return true;
}

// Draws the texture tinted by the ambient colour, with lighting off and no light map. Alpha is
// multiplied without doubling, so the opacity arrives unscaled.
bool renderElementFfpDiffuse(const ElementPassArgs& args) {
  RenderCore* core = ffpPassCore(args);
  if (!core) return false;
  MaterialInstance& m = *args.material;
  ffpMaterialChoices(*core, m);
  RenderStateCache& cache = *core->stateCache;
  args.element->setupFfpLights(args.context, m, args.lod, true, args.part);
  bindSlot(&m.slots[MaterialInstance::kDiffuse], 0, m.filterKind());
  setFfpStage(cache, 0,
              {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE,
               D3DTA_TFACTOR, 0, D3DTA_CURRENT});
  setFfpStage(cache, 1, kFfpStageOff);
  disableTransforms(cache, false);
  cache.setRenderState(D3DRS_COLORVERTEX, 0);
  const ARGBColor& a = m.ambientColor;
  // Halved because stage 0 doubles its product, which lets ambient values up to 2 fit a factor
  // that ends at 1. With ambient 0.8 and texture 0.6 the factor is 0.4, and 0.6 * 0.4 * 2 gives
  // 0.48, the plain product.
  const ARGBColor halfAmbient(a.r * 0.5f, a.g * 0.5f, a.b * 0.5f, a.a);
  cache.setRenderState(D3DRS_TEXTUREFACTOR, opacityFactor(halfAmbient, m.opacity));
  cache.setRenderState(D3DRS_AMBIENT, 0);
  return ffpDraw(*core, args);
}

bool renderElementFfpDiffuseLightmap(const ElementPassArgs& args) {
  RenderCore* core = ffpPassCore(args);
  if (!core) return false;
  MaterialInstance& m = *args.material;
  ffpMaterialChoices(*core, m);
  RenderStateCache& cache = *core->stateCache;
  args.element->setupFfpLights(args.context, m, args.lod, true, args.part);
  bindSlot(&m.slots[MaterialInstance::kDiffuse], 0, m.filterKind());
  setFfpStage(cache, 0, kTextureTimesFactor);
  bindSlot(&m.slots[MaterialInstance::kLightmap], 1, 1);
  // The light map uses the second coordinate set and is doubled, so 0.5 in it leaves the surface
  // as it is, 0.25 halves it and 1 doubles it. Alpha passes through from stage 0, so the light map
  // cannot change the opacity.
  setFfpStage(cache, 1,
              {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT,
               K, 1, D3DTA_CURRENT});
  setFfpStage(cache, 2, kFfpStageOff);
  disableTransforms(cache, true);
  cache.setRenderState(D3DRS_COLORVERTEX, 0);
  cache.setRenderState(D3DRS_TEXTUREFACTOR,
                       opacityFactor(ffpMeanColor(m.mainColor, m.globalColor), m.opacity));
  cache.setRenderState(D3DRS_AMBIENT, 0);
  return ffpDraw(*core, args);
}

// With a negative light pass there is no light to add, and the light-mapped pass does the whole
// draw, including its own checks.
bool renderElementFfpLinkedDiffuse(const ElementPassArgs& args) {
  if (args.lightPass < 0) return renderElementFfpDiffuseLightmap(args);
  RenderCore* core = ffpPassCore(args);
  if (!core) return false;
  MaterialInstance& m = *args.material;
  ffpMaterialChoices(*core, m);
  RenderStateCache& cache = *core->stateCache;
  args.element->setupFfpLights(args.context, m, args.lod, ffpSettings().disableLighting,
                               args.part);
  cache.setRenderState(D3DRS_TEXTUREFACTOR,
                       opacityFactor(ffpMeanColor(m.mainColor, m.globalColor), m.opacity));
  cache.setRenderState(D3DRS_AMBIENT, 0);
  bindSlot(m.linkedSlot, 0, m.filterKind());
  FfpStage first = kTextureTimesFactor;
  // Stage 1 overwrites CURRENT with the light sum, so the tinted surface has to wait in TEMP until
  // stage 2 multiplies the two.
  first.result = D3DTA_TEMP;
  setFfpStage(cache, 0, first);
  bindSlot(&m.slots[MaterialInstance::kLightmap], 1, 1);
  setFfpStage(cache, 1, kLinkedLightAdd);
  setFfpStage(cache, 2, kLinkedCombine);
  setFfpStage(cache, 3, kFfpStageOff);
  disableTransforms(cache, true);
  return ffpDraw(*core, args);
}

// A negative light pass falls back to the diffuse pass. Otherwise the linked texture is multiplied
// by the vertex light and doubled, and the opacity comes from the vertex alpha, as no texture
// factor is used.
bool renderElementFfpDefault(const ElementPassArgs& args) {
  if (args.lightPass < 0) return renderElementFfpDiffuse(args);
  RenderCore* core = ffpPassCore(args);
  if (!core) return false;
  MaterialInstance& m = *args.material;
  ffpMaterialChoices(*core, m);
  RenderStateCache& cache = *core->stateCache;
  args.element->setupFfpLights(args.context, m, args.lod, ffpSettings().disableLighting,
                               args.part);
  bindSlot(m.linkedSlot, 0, m.filterKind());
  setFfpStage(cache, 0,
              {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
               D3DTA_DIFFUSE, 0, D3DTA_CURRENT});
  setFfpStage(cache, 1, kFfpStageOff);
  disableTransforms(cache, false);
  cache.setRenderState(D3DRS_COLORVERTEX, 0);
  // White lets the material's ambient term into the vertex light at full strength; the passes that
  // take their tint from the texture factor set 0 instead.
  cache.setRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
  return ffpDraw(*core, args);
}

void renderElementExtraPass(const ElementPassArgs& args) {
  if (!g_renderCore || !args.material || !args.element) return;
  RenderCore& core = *g_renderCore;
  // Done before the opacity test, so the programs are gone even when a fully transparent material
  // ends the pass early.
  ffpClearPrograms(core);
  MaterialInstance& m = *args.material;
  if (m.opacity == 0.0f) return;
  ffpMaterialChoices(core, m);
  RenderStateCache& cache = *core.stateCache;
  args.element->setupFfpLights(args.context, m, args.lod, false, args.part);
  // The opacity is fixed at 1 here: the material's own value only decides whether the pass is
  // skipped.
  cache.setRenderState(D3DRS_TEXTUREFACTOR,
                       opacityFactor(ffpMeanColor(m.mainColor, m.globalColor), 1.0f));
  cache.setRenderState(D3DRS_AMBIENT, 0);
  bindSlot(&m.slots[MaterialInstance::kLightMask], 0, m.filterKind());
  bindSlot(&m.slots[MaterialInstance::kLightmap], 1, 1);
  FfpStage first = kTextureTimesFactor;
  // The mask is read with the second coordinate set, like the light map in stage 1, where the
  // shared set-up would use the first.
  first.texCoordIndex = 1;
  first.result = D3DTA_TEMP;
  setFfpStage(cache, 0, first);
  setFfpStage(cache, 1, kLinkedLightAdd);
  setFfpStage(cache, 2, kLinkedCombine);
  setFfpStage(cache, 3, kFfpStageOff);
  disableTransforms(cache, true);
  cache.setRenderState(D3DRS_COLORVERTEX, 0);
  cache.setRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

// Maps type numbers to passes; type 6, for instance, is not listed and gets the default pass. A
// false result does not prove that nothing was drawn, because the water pass returns false after
// its draws too.
bool renderElementFfpForType(const ElementPassArgs& args) {
  if (!args.material) return false;
  switch (args.material->type()) {
    case 0: case 1: case 2: case 19: case 21:
      return renderElementFfpDiffuseLightmap(args);
    case 3: case 4: case 5: case 18: case 20:
      return renderElementFfpDiffuse(args);
    case 9: case 10: case 11: case 14: case 15: case 23: case 25: case 31: case 32:
      return renderElementFfpLinkedDiffuse(args);
    case 16: case 17:
      return false;
    case 26: case 27: case 28:
      return renderElementFfpWater(args);
    default:
      // Every other type up to 32; the plain type 62 and the rest above
      // have no fixed-function pass.
      return args.material->type() <= 32 ? renderElementFfpDefault(args) : false;
  }
}
