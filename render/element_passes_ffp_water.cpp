// The fixed-function water: three scrolling wave layers blended over each
// other (an animated water texture where the procedural table has one),
// an ambient pass and an optional additive light pass.
#include <cmath>
#include <cstring>

#include "core/argb_color.h"
#include "core/game_time.h"
#include "render/element_passes.h"
#include "render/ffp_settings.h"
#include "render/ffp_stage_setup.h"
#include "render/material_instance.h"
#include "render/material_state_block.h"
#include "render/model_element_instance.h"
#include "render/proc_texture_table.h"
#include "render/render_core.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"

using namespace platform;

namespace {

constexpr uint32_t kKeep = FfpStage::kKeep;
constexpr uint32_t kAnimatedTexture = 0x10000;
constexpr int kWaterBlend = 2;
constexpr int kAdditiveBlend = 8;

constexpr FfpStage kWaveLayer{D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_CURRENT,
                              D3DTOP_SELECTARG1, D3DTA_CURRENT, kKeep,
                              0, D3DTA_CURRENT};

// The speed-scaled world clock drives the waves; the unscaled real clock
// picks the animated texture's frame.
double worldTime() { return g_gameTime ? g_gameTime->real1.total : 0.0; }
double realTime() { return g_gameTime ? g_gameTime->frameRealTime() : 0.0; }

// The scale and scroll of a wave layer as a 2D texture transform.
D3DMATRIX waveTransform(float scale, float speedX, float speedY, float t) {
  return D3DMATRIX{{{scale, 0.0f, 0.0f, 0.0f},
                    {0.0f, scale, 0.0f, 0.0f},
                    {t * speedX, t * speedY, 1.0f, 0.0f},
                    {0.0f, 0.0f, 0.0f, 1.0f}}};
}

void ambientPass(RenderCore& core, const ElementPassArgs& args, float t) {
  const FfpSettings& s = ffpSettings();
  MaterialInstance& m = *args.material;
  RenderStateCache& cache = *core.stateCache;
  for (int i = 0; i < FfpSettings::kWaveStages; ++i) {
    cache.setTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + i),
                       waveTransform(s.waveScale[i], s.waveSpeedX[i], s.waveSpeedY[i], t));
    cache.setStageState(uint32_t(i), D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  }
  cache.setStageState(3, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  args.element->setupFfpLights(args.context, m, args.lod, true, args.part);
  D3DMATERIAL9 none;
  std::memset(&none, 0, sizeof none);
  cache.setMaterial(none);
  const ARGBColor& a = m.ambientColor;
  cache.setRenderState(D3DRS_AMBIENT, ffpPackColor(a.r, a.g, a.b, std::fmin(m.opacity, 1.0f)));
  ffpDraw(core, args);
}

void lightPass(RenderCore& core, const ElementPassArgs& args) {
  MaterialInstance& m = *args.material;
  RenderStateCache& cache = *core.stateCache;
  setFfpStage(cache, 0,
              {D3DTOP_SELECTARG1, D3DTA_TEXTURE, kKeep, D3DTOP_MODULATE, D3DTA_TEXTURE,
               D3DTA_DIFFUSE, 0, D3DTA_CURRENT});
  setFfpStage(cache, 1, kFfpStageOff);
  args.element->setupFfpLights(args.context, m, args.lod, ffpSettings().disableLighting,
                               args.part);
  cache.setRenderState(D3DRS_COLORVERTEX, 1);
  core.shaderManager->materialState().setBlend(kAdditiveBlend);
  D3DMATERIAL9 material;
  m.fixedFunctionMaterial(material);
  material.Ambient.r = material.Ambient.g = material.Ambient.b = 0.0f;
  material.Diffuse.r *= m.environmentColor.r;
  material.Diffuse.g *= m.environmentColor.g;
  material.Diffuse.b *= m.environmentColor.b;
  material.Diffuse.a *= m.opacity;
  cache.setMaterial(material);
  cache.setRenderState(D3DRS_AMBIENT, 0);
  ffpDraw(core, args);
}

}  // namespace

bool waterFrameStage(int32_t stage) {
  if (!g_renderCore || !g_renderCore->procTextures) return false;
  TextureSlot* slot = g_renderCore->procTextures->find("water_ls_x");
  if (!slot || !slot->enabled) return false;
  if (!slot->currentHandler()) slot->allocateForQuality(kAnimatedTexture);
  // Only the frames the slot holds take turns: an empty entry of its frame
  // list would leave the stage with whatever texture the draw before bound.
  const int32_t frames = slot->heldFrames();
  const int32_t half = frames / 2;
  const double position = double(stage) * half * 0.3 + half * realTime();
  const double wrapped = std::fmod(position, double(frames));
  // A clock far outside its range must still name an existing frame.
  int32_t frame = wrapped >= 0.0 && wrapped < double(frames) ? int32_t(wrapped) : 0;
  // A frame missing between held ones shows the main texture instead.
  if (frame > 0 && !slot->frameHandlers[frame - 1]) frame = 0;
  slot->currentFrame = frame;
  if (frame > 0 || slot->mainHandler) slot->bind(stage, 0, 0);
  return true;
}

bool renderElementFfpWater(const ElementPassArgs& args) {
  RenderCore* core = ffpPassCore(args);
  if (!core) return false;
  ffpClearPrograms(*core);
  const FfpSettings& s = ffpSettings();
  MaterialInstance& m = *args.material;
  // The water's own blend and alpha test below take the place of the
  // material's.
  ffpMaterialChoices(*core, m);
  RenderStateCache& cache = *core->stateCache;
  for (int32_t stage = 0; stage < FfpSettings::kWaveStages; ++stage) {
    if (!waterFrameStage(stage)) m.slots[MaterialInstance::kDiffuse].bind(stage, m.filterKind(), 0);
  }

  const float t = float(worldTime());
  const float blend = std::fmin(1.0f, std::sin(s.blendSpeed * t) * s.blendAmp + s.blendBase);
  const ARGBColor& e = m.environmentColor;
  const ARGBColor& a = m.ambientColor;
  cache.setRenderState(D3DRS_TEXTUREFACTOR, ffpPackColor(e.r * a.r, e.g * a.g, e.b * a.b, blend));

  setFfpStage(cache, 0,
              {D3DTOP_SELECTARG1, D3DTA_TEXTURE, kKeep, D3DTOP_MODULATE2X, D3DTA_TEXTURE,
               D3DTA_DIFFUSE, 0, D3DTA_CURRENT});
  setFfpStage(cache, 1, kWaveLayer);
  setFfpStage(cache, 2, kWaveLayer);
  setFfpStage(cache, 3,
              {D3DTOP_MODULATE2X, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT,
               kKeep, 0, D3DTA_CURRENT});
  setFfpStage(cache, 4, kFfpStageOff);
  cache.setRenderState(D3DRS_COLORVERTEX, 1);
  cache.setRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  MaterialStateBlock& state = core->shaderManager->materialState();
  state.setBlend(kWaterBlend);
  state.setAlphaTest(MaterialStateBlock::kAlphaOff);

  if (!s.disableWaterAmbient) ambientPass(*core, args, t);
  if (!s.disableWaterLightpass && args.lightPass >= 0) lightPass(*core, args);
  return false;
}
