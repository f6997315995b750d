// The scene sky's draw: the layers chosen by the weather and by which of
// the record's colours show, then one draw of the dome around the camera,
// either through the sky programs or through the fixed-function stages.
#include <cstring>

#include "objects/model_services.h"
#include "render/material_state_block.h"
#include "render/render_core.h"
#include "render/render_state_cache.h"
#include "render/shader_constant_names.h"
#include "render/shader_manager.h"
#include "render/sky_data.h"
#include "render/texture_slot.h"
#include "render/video_system.h"
#include "world/current_scene.h"
#include "world/scene_sky.h"
#include "world/sky_system.h"

using namespace platform;
using namespace shader_constant;

namespace {

// Draws the sky as a textured dome centred on the camera, through shader programs or, when the
// profile's details are 0, through texture stages. Both paths first run one shared set-up that
// picks the layers, scales their texture coordinates and sets the common states; its result tells
// the path which textures, tints and transforms to use. The shaded path feeds up to three layers
// into one draw, while the stage path needs a second draw for the clouds. The globals must be
// checked before the set-up, which dereferences them.
enum SkyLayerKind { kLayerSky, kLayerStars, kLayerClouds, kLayerRain };

// Just the first count entries of kinds mean anything. The rest are 0, which equals kLayerSky, so
// a reader that ran past count would find a sky layer that was not chosen.
struct SkyLayers {
  int kinds[3];
  int count;
  int vertexProgram;
  int pixelProgram;
};

// Texture-coordinate transform: scale u, scale v, offset u, offset v.
struct SkyTransform {
  float value[4];
};

constexpr int kDomeDepthLessEqual = 6;  // "ztest_le"
constexpr int kBlendNone = 0;
// The dome's texture slots.
constexpr int kMain = 0, kClouds = 1, kRain = 2, kFog = 3;

bool visibleColour(const float (&colour)[3]) {
  return colour[0] >= 0.0001f || colour[1] >= 0.0001f || colour[2] >= 0.0001f;
}

// The vertex program is 19 plus the number of layers, while the pixel program depends on which
// layers they are. Clear weather ignores the clouds flag, and without stars it falls back to the
// sky even when the sky colour is dark too.
SkyLayers chooseLayers(int32_t weather, bool stars, bool sky, bool clouds) {
  if (weather == SkyWeather_Rain) return {{kLayerRain}, 1, 20, 20};
  if (weather == SkyWeather_Clear) {
    if (!stars) return {{kLayerSky}, 1, 20, 20};
    if (!sky) return {{kLayerStars}, 1, 20, 21};
    return {{kLayerSky, kLayerStars}, 2, 21, 22};
  }
  // The clouds flag is not consulted here: with both base colours showing, the clouds are a layer
  // even if their own tint is close to black.
  if (stars && sky) return {{kLayerSky, kLayerStars, kLayerClouds}, 3, 22, 25};
  if (!clouds) return stars ? SkyLayers{{kLayerStars}, 1, 20, 21} : SkyLayers{{kLayerSky}, 1, 20, 20};
  if (stars) return {{kLayerStars, kLayerClouds}, 2, 21, 24};
  if (sky) return {{kLayerSky, kLayerClouds}, 2, 21, 23};
  // Clouds alone show here. The other two layers stay in with near-black tints, so the stage path
  // still has a base layer to draw ahead of the clouds.
  return {{kLayerSky, kLayerStars, kLayerClouds}, 3, 22, 25};
}

D3DMATRIX translation(const Vector3& at) {
  D3DMATRIX m = identityMatrix();
  m.m[3][0] = at.x, m.m[3][1] = at.y, m.m[3][2] = at.z;
  return m;
}

uint32_t channel(float value) {
  // The negated test also sends NaN to 0, since converting NaN to an integer is undefined. Between
  // 0 and 1 the fraction is cut off: 0.5 gives 127.
  if (!(value > 0.0f)) return 0;
  return value >= 1.0f ? 255u : uint32_t(value * 255.0f);
}

uint32_t packRgb(const float (&c)[3]) {
  return (channel(c[0]) << 16) | (channel(c[1]) << 8) | channel(c[2]);
}

// The camera of the current scene; the origin without one.
Vector3 cameraPosition() {
  SceneCameraView* camera = currentSceneCamera();
  return camera ? camera->transform().t : Vector3();
}

// A null program, or one without a binding for this constant, is passed over, so callers can offer
// the same constants whatever program is set.
void setDomeVector(ShaderProgram* program, int index, const float* v) {
  VertexData* b = program ? program->binding(index) : nullptr;
  if (b) b->set(v[0], v[1], v[2], v[3]);
}

void setMatrix(ShaderProgram* program, int index, const D3DMATRIX& m, int mode) {
  if (VertexData* b = program ? program->binding(index) : nullptr) b->setMatrix(m, mode);
}

void fetchShared(ShaderProgram* program, int index, int kind) {
  if (VertexData* b = program ? program->binding(index) : nullptr) b->fetchShared(kind);
}

void bindSampler(TextureSlot& slot, ShaderProgram* program, int index) {
  if (VertexData* b = program ? program->binding(index) : nullptr) {
    slot.bindToStages(b->registers, 0, false);
  }
}

// Everything both variants share for one draw of the sky.
struct SkyDrawSetup {
  // Borrowed, not copied: the record must outlive the set-up, since tintOf returns pointers into
  // it.
  const SkyRecord* record = nullptr;
  SkyLayers layers{};
  SkyTransform sky{}, stars{}, clouds{};
  D3DMATRIX world = identityMatrix();

  // Rain has no transform of its own and falls through to the clouds', so it moves with the cloud
  // offsets. tintOf gives it the clouds colour in the same way.
  const SkyTransform& transformOf(int kind) const {
    return kind == kLayerSky ? sky : kind == kLayerStars ? stars : clouds;
  }
  const float* tintOf(int kind) const {
    if (kind == kLayerSky) return record->skyColour;
    if (kind == kLayerStars) return record->starsColour;
    return record->cloudsColour;
  }
  bool has(int kind) const {
    for (int i = 0; i < layers.count; ++i) {
      if (layers.kinds[i] == kind) return true;
    }
    return false;
  }
};

// The common start: the layers, the transforms at the variant's scales
// over the screen width, the horizon colour into the debug colour, the
// dome at the camera, and the states and fog every sky draw uses.
SkyDrawSetup prepare(const SkyRecord& record, int32_t weather, float skyScale, float starsScale,
                     float cloudsScale, float offset1, float offset2) {
  SkyDrawSetup s;
  s.record = &record;
  s.layers = chooseLayers(weather, visibleColour(record.starsColour),
                          visibleColour(record.skyColour), visibleColour(record.cloudsColour));
  const int32_t width = g_video ? g_video->profile().resWidth : 0;
  // A profile without a width would make every repeat infinite.
  const float w = width > 0 ? float(width) : 1024.0f;
  // The scale is the number of repeats times the width: 3072 gives 3 repeats at width 1024 and 2
  // at width 1536. The cloud offsets below are not divided by the width.
  s.sky = {{skyScale / w, skyScale / w, 0.0f, 0.0f}};
  s.stars = {{starsScale / w, starsScale / w, 0.0f, 0.0f}};
  s.clouds = {{cloudsScale / w, cloudsScale / w, offset1, offset2}};
  g_renderCore->debugCore.clearColour = packRgb(record.horizonColour);
  s.world = translation(cameraPosition());

  MaterialStateBlock& block = g_renderCore->shaderManager->materialState();
  block.setDepthFunction(kDomeDepthLessEqual);
  block.setCull(MaterialStateBlock::kCullNone);
  block.setAlphaTest(MaterialStateBlock::kAlphaOff);
  block.setBlend(kBlendNone);
  block.setFog(MaterialStateBlock::kFogExponentialSquared, record.skyFog, 0.0f);
  block.setFogColor(record.horizonColour[0], record.horizonColour[1], record.horizonColour[2]);
  g_renderCore->stateCache->setTransform(D3DTS_WORLD, s.world);
  return s;
}

// Must hold before prepare is called, which uses the shader manager and the state cache without a
// test of its own.
bool coreReady() {
  return g_renderCore && g_renderCore->shaderManager && g_renderCore->stateCache && g_video;
}

D3DMATRIX domeTextureTransform(const SkyTransform& t) {
  D3DMATRIX m = identityMatrix();
  m.m[0][0] = t.value[0];
  m.m[1][1] = t.value[1];
  // Two-component coordinates take their offset from the third row.
  m.m[2][0] = t.value[2];
  m.m[2][1] = t.value[3];
  return m;
}

uint32_t factorOf(const float* c) {
  const float colour[3] = {c[0], c[1], c[2]};
  return 0xFF000000u | packRgb(colour);
}

void setDomeStage(RenderStateCache& cache, uint32_t stage, uint32_t op, uint32_t arg1,
                  uint32_t arg2) {
  cache.setStageState(stage, D3DTSS_COLOROP, op);
  cache.setStageState(stage, D3DTSS_COLORARG1, arg1);
  cache.setStageState(stage, D3DTSS_COLORARG2, arg2);
  // Sends the result to CURRENT each time, so a stage that writes elsewhere must be redirected
  // after this call.
  cache.setStageState(stage, D3DTSS_RESULTARG, D3DTA_CURRENT);
}

// A sampling stage at its transform over the dome's one coordinate set.
void sampleStage(RenderStateCache& cache, uint32_t stage, TextureSlot& slot,
                 const SkyTransform& transform) {
  slot.bind(int32_t(stage), 0, false);
  cache.setStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
  cache.setStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  cache.setTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage),
                     domeTextureTransform(transform));
}

// The stages' coordinate transforms and the temporary result are the sky's
// own: the draws after it find the stages as they expect them.
bool finishFixedFunction(RenderStateCache& cache, bool ok) {
  for (uint32_t stage = 0; stage < 2; ++stage) {
    cache.setStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  }
  cache.setStageState(1, D3DTSS_RESULTARG, D3DTA_CURRENT);
  return ok;
}

}  // namespace

// Loads a texture on first use. The bit in m_layersTried is set before the attempt, so while it
// stays set a texture that failed is not requested again at every draw; index 3 uses bit value 8.
// The slot is returned even when it holds no texture.
TextureSlot& SceneSky::drawLayer(int32_t index) {
  TextureSlot& slot = m_layers[index];
  const uint32_t bit = 1u << index;
  if (slot.enabled && !slot.currentHandler() && !(m_layersTried & bit)) {
    m_layersTried |= bit;
    slot.allocateForQuality(0, false);
  }
  return slot;
}

bool SceneSky::draw() {
  // A hidden or switched-off sky counts as success, as there was nothing to draw. Without g_video
  // the shaded path is taken, which cannot get past coreReady.
  if (!isVisible() || !skySettings().support3dSky) return true;
  if (g_video && g_video->profile().details == 0) return drawFixedFunction();
  return drawShaded();
}

bool SceneSky::drawShaded() {
  if (!ensureLoaded()) return false;
  const SkyRecord* record = currentRecord();
  WorldSkySystem* system = worldSkySystem();
  if (!record || !system || !coreReady()) return false;
  const SkyDrawSetup s = prepare(*record, m_weather, 3072.0f, 8096.0f, 1024.0f,
                                 m_cloudsOffset1, m_cloudsOffset2);
  ShaderManager& shaders = *g_renderCore->shaderManager;
  ShaderProgram* vertex = shaders.setVertexShader(s.layers.vertexProgram);
  ShaderProgram* pixel = shaders.setPixelShader(s.layers.pixelProgram);

  setMatrix(vertex, kMWorld, s.world, kMatrixPlain);
  setMatrix(vertex, kMWorldViewProjection, s.world, kMatrixWorldViewProjection);
  setMatrix(vertex, kMWorldView, s.world, kMatrixWorldView);
  fetchShared(vertex, kMViewProjection, kSharedViewProjection);
  fetchShared(vertex, kMViewInverse, kSharedViewInverse);
  const float time[4] = {shaders.sharedValues()->time, 0.0f, 0.0f, 0.0f};
  setDomeVector(vertex, kFTime, time);
  setDomeVector(pixel, kFTime, time);

  // A transform or tint without a layer is all zero.
  static const int kTransforms[3] = {kVTT0, kVTT1, kVTT2};
  static const int kTints[3] = {kVColorMain, kVColorDiffuse, kVColorSpecular};
  // Slot i of the vertex transforms and slot i of the pixel tints describe the same layer, in the
  // order chooseLayers gave. For stars with clouds, slot 0 is the stars, slot 1 the clouds and
  // slot 2 stays zero.
  for (int i = 0; i < 3; ++i) {
    float transform[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float tint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (i < s.layers.count) {
      const int kind = s.layers.kinds[i];
      std::memcpy(transform, s.transformOf(kind).value, sizeof transform);
      std::memcpy(tint, s.tintOf(kind), 3 * sizeof(float));
    }
    setDomeVector(vertex, kTransforms[i], transform);
    setDomeVector(pixel, kTints[i], tint);
  }

  bindSampler(drawLayer(m_weather == SkyWeather_Rain ? kRain : kMain), pixel, kSDiffuseMap);
  if (s.has(kLayerClouds)) {
    bindSampler(drawLayer(m_weather == SkyWeather_Fog ? kFog : kClouds), pixel, kSLightMap);
  } else if (s.layers.count == 2 && s.layers.kinds[1] == kLayerStars) {
    // Sky with stars binds the main texture a second time, because both layers come from it but at
    // different scales.
    bindSampler(drawLayer(kMain), pixel, kSLightMap);
  }
  return system->dome().draw();
}

bool SceneSky::drawFixedFunction() {
  if (!ensureLoaded()) return false;
  const SkyRecord* record = currentRecord();
  WorldSkySystem* system = worldSkySystem();
  if (!record || !system || !coreReady()) return false;
  // The scales are twice those of the shaded path: at width 1024 the sky repeats 6 times instead
  // of 3.
  const SkyDrawSetup s = prepare(*record, m_weather, 6144.0f, 16192.0f, 2048.0f,
                                 m_cloudsOffset1, m_cloudsOffset2);
  ShaderManager& shaders = *g_renderCore->shaderManager;
  RenderStateCache& cache = *g_renderCore->stateCache;
  // Direct3D ignores the texture stages while a pixel shader is set, so the shaders go before any
  // stage is set up.
  shaders.resetCurrentShaders();
  cache.clearShaders();
  const ShaderSharedValues* shared = shaders.sharedValues();
  cache.setTransform(D3DTS_VIEW, shared ? shared->view : identityMatrix());
  cache.setTransform(D3DTS_PROJECTION, shared ? shared->projection : identityMatrix());
  cache.setTransform(D3DTS_WORLD, s.world);

  // The first pass: the sky and stars, or the single layer.
  const bool skyAndStars = s.has(kLayerSky) && s.has(kLayerStars);
  // One pass adds both layers: stage 0 leaves the tinted sky in CURRENT, stage 1 puts the tinted
  // stars in TEMP and stage 2 sums them. Sky 0.4 x 0.5 and stars 0.5 x 0.8 give 0.2 + 0.4 = 0.6.
  // The single texture factor is taken by the sky colour, so the stars colour has to arrive
  // through lighting.
  if (skyAndStars) {
    sampleStage(cache, 0, drawLayer(kMain), s.sky);
    cache.setRenderState(D3DRS_TEXTUREFACTOR, factorOf(record->skyColour));
    setDomeStage(cache, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
    cache.setStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    sampleStage(cache, 1, drawLayer(kMain), s.stars);
    setDomeStage(cache, 1, D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE);
    // Has to follow setDomeStage, which selects CURRENT; left there, the stars would replace the
    // sky from stage 0.
    cache.setStageState(1, D3DTSS_RESULTARG, D3DTA_TEMP);
    cache.setStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    setDomeStage(cache, 2, D3DTOP_ADD, D3DTA_CURRENT, D3DTA_TEMP);
    cache.setStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    cache.disableStage(3);
    // The dome's diffuse input carries the stars colour.
    D3DMATERIAL9 material;
    std::memset(&material, 0, sizeof material);
    // White ambient times the D3DRS_AMBIENT colour yields the stars colour as the vertex colour;
    // the zeroed diffuse and emissive terms add nothing to it.
    material.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    cache.setMaterial(material);
    cache.setRenderState(D3DRS_AMBIENT, factorOf(record->starsColour));
    cache.setRenderState(D3DRS_LIGHTING, 1);
  } else {
    const int kind = s.layers.kinds[0];
    TextureSlot& texture = drawLayer(kind == kLayerRain ? kRain : kMain);
    sampleStage(cache, 0, texture, s.transformOf(kind == kLayerRain ? kLayerClouds : kind));
    cache.setRenderState(D3DRS_TEXTUREFACTOR, factorOf(s.tintOf(kind)));
    const uint32_t source = kind == kLayerStars ? D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE : D3DTA_TEXTURE;
    setDomeStage(cache, 0, D3DTOP_MODULATE, source, D3DTA_TFACTOR);
    cache.setStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    cache.disableStage(1);
    const bool lit = kind == kLayerSky && m_weather == SkyWeather_Clear;
    cache.setRenderState(D3DRS_LIGHTING, lit ? 1 : 0);
  }
  // Every row with clouds has a layer before them.
  bool ok = system->dome().draw();
  if (!s.has(kLayerClouds)) return finishFixedFunction(cache, ok);

  // The clouds pass over it.
  sampleStage(cache, 0, drawLayer(m_weather == SkyWeather_Fog ? kFog : kClouds), s.clouds);
  cache.setRenderState(D3DRS_TEXTUREFACTOR, factorOf(record->cloudsColour));
  setDomeStage(cache, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
  cache.setStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  cache.setStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  // Stage 1 may still hold the stars from the first pass. Disabling it also ends the chain before
  // the addition in stage 2.
  cache.disableStage(1);
  cache.setRenderState(D3DRS_LIGHTING, 0);
  // The clouds are drawn even if the first draw failed, and either failure makes the result false.
  if (!system->dome().draw()) ok = false;
  return finishFixedFunction(cache, ok);
}
