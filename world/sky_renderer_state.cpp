// The quad batcher's draw state for one batch: the record's textures,
// programs and modes (or the plain untextured state), blend and depth by the
// batch flags, the screen or camera transforms, and the three interface
// lights.
#include <cstring>

#include "render/dx_texture_handler.h"
#include "render/material_state_block.h"
#include "render/render_core.h"
#include "render/render_scene_services.h"
#include "render/render_state_cache.h"
#include "render/shader_constant_names.h"
#include "render/shader_manager.h"
#include "render/still_frame_draw_record.h"
#include "render/texture_slot.h"
#include "render/vertex_data.h"
#include "world/sky_renderer.h"

using namespace platform;

namespace {

// Blend modes and depth tests of the render-state vocabulary used here.
constexpr int kBlendAlpha = 2;     // "alpha"
constexpr int kBlendAlphaZ = 3;    // "alphaz"
constexpr int kBlendMask = 5;      // "mask"
constexpr int kBlendAdd = 8;       // "1+"
constexpr int kBlendInverse = 10;  // "inverse"
constexpr int kDepthNone = 1;      // "ztest_none"
constexpr int kDepthLessEqual = 6; // "ztest_le"
constexpr uint32_t kFillSolid = 3;
// A texture whose handler carries this state bit gives only the alpha.
constexpr uint32_t kHandlerAlphaOnly = 64;

// A null slot and a slot without a handler both come out as null, so callers need a single test.
const DXTextureHandler* currentHandler(const TextureSlot* slot) {
  return slot ? slot->currentHandler() : nullptr;
}

// Null passes through at each step, from slot to handler to device texture, so a record without a
// texture binds nothing instead of failing here.
IDirect3DBaseTexture9* deviceTextureOf(const TextureSlot* slot) {
  const DXTextureHandler* handler = currentHandler(slot);
  return handler ? handler->deviceTexture() : nullptr;
}

// Callers pass a masked flag word; the conversion to bool makes any set bit mean wrap, whatever
// its position.
uint32_t addressMode(bool repeats) { return repeats ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP; }

// Sets all six operation and argument states of a stage, so nothing chosen for an earlier batch
// survives in them. The coordinate index and the transform flags are not among them and are set
// separately.
void setStage(RenderStateCache& cache, uint32_t stage, uint32_t colourOp, uint32_t colour1,
              uint32_t colour2, uint32_t alphaOp, uint32_t alpha1, uint32_t alpha2) {
  cache.setStageState(stage, D3DTSS_COLOROP, colourOp);
  cache.setStageState(stage, D3DTSS_COLORARG1, colour1);
  cache.setStageState(stage, D3DTSS_COLORARG2, colour2);
  cache.setStageState(stage, D3DTSS_ALPHAOP, alphaOp);
  cache.setStageState(stage, D3DTSS_ALPHAARG1, alpha1);
  cache.setStageState(stage, D3DTSS_ALPHAARG2, alpha2);
}

D3DCOLORVALUE colourValue(float r, float g, float b, float a) {
  D3DCOLORVALUE c;
  c.r = r, c.g = g, c.b = b, c.a = a;
  return c;
}

// Direction is the way the light travels. For a directional light Direct3D uses only colour and
// direction; position, range and attenuation have no effect on the result.
D3DLIGHT9 directionalLight(float level, const Vector3& direction, const Vector3& position) {
  D3DLIGHT9 light;
  std::memset(&light, 0, sizeof light);
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = colourValue(level, level, level, 1.0f);
  light.Position = D3DVECTOR{position.x, position.y, position.z};
  light.Direction = D3DVECTOR{direction.x, direction.y, direction.z};
  light.Range = 2000.0f;
  light.Attenuation0 = 1.0f;
  return light;
}

}  // namespace

// The order matters. The record or plain state comes first, then blend, transforms and the reset
// that turns lighting off; the flag-driven steps run last because they override values set before
// them.
void SkyRenderer::applyBatchState() {
  RenderStateCache& cache = *g_renderCore->stateCache;
  ShaderManager& shaders = *g_renderCore->shaderManager;
  if (m_record) {
    applyDrawRecordState();
  } else {
    shaders.resetCurrentShaders();
    cache.clearShaders();
    MaterialStateBlock& block = shaders.materialState();
    block.setTexture(0, nullptr);
    block.setTexture(1, nullptr);
    // With no texture bound, both colour and alpha are taken straight from the vertex, and
    // disabling stage 1 ends the cascade there.
    setStage(cache, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
             D3DTA_DIFFUSE, D3DTA_DIFFUSE);
    cache.disableStage(1);
  }
  applyBlendState();
  applyTransforms();
  resetTransformState();
  // Must follow resetTransformState, which writes its own material and switches lighting off; run
  // earlier, the lit setup would be lost.
  if (m_flags & kFlagLit) applyLighting();
  if (m_flags & kFlagSolidFill) cache.setRenderState(D3DRS_FILLMODE, kFillSolid);
  // Comes last so that its cull and blend replace those of applyBlendState, of the record and of
  // the lit setup.
  if (m_flags & kFlagCullAlphaZ) {
    MaterialStateBlock& block = shaders.materialState();
    block.setCull(MaterialStateBlock::kCullClockwise);
    block.setBlend(kBlendAlphaZ);
  }
}

void SkyRenderer::applyBlendState() {
  MaterialStateBlock& block = g_renderCore->shaderManager->materialState();
  // Culling is off for records and plain batches alike, so a quad whose transform mirrors it, and
  // so reverses its winding, still draws.
  block.setCull(MaterialStateBlock::kCullNone);
  // A record has already set its own blend, alpha test and depth function in applyDrawRecordState;
  // going on would overwrite them.
  if (m_record) return;
  block.setAlphaTest(MaterialStateBlock::kAlphaOff);
  block.setBlend(kBlendAlpha);
  block.setFog(MaterialStateBlock::kFogOff, 0.0f, 0.0f);
  block.setDepthFunction((m_flags & kFlagNoDepthTest) ? kDepthNone : kDepthLessEqual);
  // The three tests are not exclusive and the last match wins: with both the inverse and the add
  // flag set the batch blends additively, and the mask flag beats both.
  if (m_flags & kFlagBlendInverse) block.setBlend(kBlendInverse);
  if (m_flags & kFlagBlendAdd) block.setBlend(kBlendAdd);
  if (m_flags & kFlagBlendMask) block.setBlend(kBlendMask);
}

void SkyRenderer::applyTransforms() {
  RenderStateCache& cache = *g_renderCore->stateCache;
  const D3DMATRIX identity = identityMatrix();
  // Record vertices were already moved by the record's transforms, and their coordinates put
  // through its texture matrices, when they were staged. Anything but identity here would apply a
  // second transform on top.
  cache.setTransform(D3DTS_WORLD, identity);
  cache.setTransform(D3DTS_TEXTURE0, identity);
  cache.setTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + 1), identity);
  // Leaves whatever view and projection are current. Staging a record element clears this flag, so
  // record batches go on to the screen transforms below.
  if (m_flags & kFlagKeepView) return;
  if (m_record) {
    cache.setTransform(D3DTS_VIEW, m_view);
    cache.setTransform(D3DTS_PROJECTION, m_projection);
    return;
  }
  // Plain batches are drawn with the shared camera matrices, or with identity when there are no
  // shared values.
  const ShaderSharedValues* values = g_renderCore->shaderManager->sharedValues();
  cache.setTransform(D3DTS_VIEW, values ? values->view : identity);
  cache.setTransform(D3DTS_PROJECTION, values ? values->projection : identity);
}

void SkyRenderer::resetTransformState() {
  RenderStateCache& cache = *g_renderCore->stateCache;
  D3DMATERIAL9 material;
  std::memset(&material, 0, sizeof material);
  material.Ambient = colourValue(1.0f, 1.0f, 1.0f, 1.0f);
  cache.setMaterial(material);
  // A record's textures were just chosen; only plain batches drop theirs.
  if (!m_record) {
    MaterialStateBlock& block = g_renderCore->shaderManager->materialState();
    for (uint32_t stage = 0; stage < 2; ++stage) block.setTexture(stage, nullptr);
  }
  // With lighting off the vertex colour is used as it stands. This also neutralises lights that an
  // earlier lit batch left enabled.
  cache.setRenderState(D3DRS_LIGHTING, 0);
  cache.setRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
}

void SkyRenderer::applyDrawRecordState() {
  RenderStateCache& cache = *g_renderCore->stateCache;
  ShaderManager& shaders = *g_renderCore->shaderManager;
  MaterialStateBlock& block = shaders.materialState();
  // The batch keeps only a pointer to its record, so the record must stay alive and unchanged
  // until the batch has been drawn.
  const StillFrameDrawRecord& record = *m_record;
  const StillFrameDrawState& state = record.state;
  const uint32_t firstFlags = state.firstSlotFlags;
  const uint32_t secondFlags = state.secondSlotFlags;
  cache.setSamplerState(0, D3DSAMP_ADDRESSU, addressMode(firstFlags & StillFrameDrawState::kRepeatU));
  cache.setSamplerState(0, D3DSAMP_ADDRESSV, addressMode(firstFlags & StillFrameDrawState::kRepeatV));
  cache.setSamplerState(1, D3DSAMP_ADDRESSU, addressMode(secondFlags & StillFrameDrawState::kRepeatU));
  cache.setSamplerState(1, D3DSAMP_ADDRESSV, addressMode(secondFlags & StillFrameDrawState::kRepeatV));
  cache.setStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  cache.setStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  block.setBlend(state.blendMode);
  block.setAlphaTest(state.alphaTestMode);
  // Records are not depth tested; they cover each other in the order they are drawn.
  block.setDepthFunction(kDepthNone);
  cache.setRenderState(D3DRS_FILLMODE, kFillSolid);

  IDirect3DBaseTexture9* first = deviceTextureOf(record.texture);
  IDirect3DBaseTexture9* second = deviceTextureOf(state.secondTexture);
  // Modes 1 and 2 draw with a pixel program; any other value falls through to the fixed-function
  // stages below.
  if (state.shaderMode == 1 || state.shaderMode == 2) {
    // The slot depends on the mode and on whether a second device texture exists: mode 2 takes 29
    // with one and 27 without. A second slot that yields no device texture counts as absent.
    const int slot = state.shaderMode == 1 ? (second ? 28 : 26) : (second ? 29 : 27);
    shaders.resetCurrentShaders();
    ShaderProgram* program = shaders.setPixelShader(slot);
    block.setTexture(0, first);
    block.setTexture(1, second);
    // The effect's strength goes through the program's binding: the commit
    // uploads every binding of a program just made current, so a value
    // written past it would be overwritten at the draw.
    if (VertexData* power = program ? program->binding(shader_constant::kVTT0) : nullptr) {
      power->set(state.shaderParameter, 0.0f, 0.0f, 0.0f);
    }
    return;
  }
  shaders.resetCurrentShaders();
  // The stage setup below takes effect only with no pixel shader bound, so one left by an earlier
  // batch has to go first.
  cache.clearShaders();
  block.setTexture(0, first);
  // Combined into the texture argument, the complement bit makes the stage read one minus the
  // texel, so 0.25 is read as 0.75.
  const uint32_t complementColour =
      (firstFlags & StillFrameDrawState::kComplementColour) ? D3DTA_COMPLEMENT : 0;
  const uint32_t complementAlpha =
      (firstFlags & StillFrameDrawState::kComplementAlpha) ? D3DTA_COMPLEMENT : 0;
  const DXTextureHandler* handler = currentHandler(record.texture);
  // Such a texture has no usable colour, so a white texture factor stands in for it: colour
  // becomes the vertex colour, and alpha is texture alpha times vertex alpha.
  if (handler && (handler->state & kHandlerAlphaOnly)) {
    cache.setRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    setStage(cache, 0, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_DIFFUSE, D3DTOP_MODULATE,
             D3DTA_TEXTURE | complementAlpha, D3DTA_DIFFUSE);
  } else {
    // Without an alpha channel the stage selects its second argument, the vertex alpha, so the
    // complement bit on the first argument then has no effect.
    const bool hasAlpha = handler && (handler->state & DXTextureHandler::kStateAlpha);
    setStage(cache, 0, D3DTOP_MODULATE, D3DTA_TEXTURE | complementColour, D3DTA_DIFFUSE,
             hasAlpha ? D3DTOP_MODULATE : D3DTOP_SELECTARG2, D3DTA_TEXTURE | complementAlpha,
             D3DTA_DIFFUSE);
  }
  // Holds the first unused stage; disabling that one ends the cascade, whether one or two textures
  // are in use.
  uint32_t next = 1;
  if (second) {
    block.setTexture(1, second);
    const uint32_t secondAlpha =
        (secondFlags & StillFrameDrawState::kComplementAlpha) ? D3DTA_COMPLEMENT : 0;
    // The second texture acts as a mask: colour passes through from stage 0 and only alpha is
    // multiplied. An alpha of 0.5 from stage 0 and 0.5 from the mask give 0.25.
    setStage(cache, 1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTOP_MODULATE,
             D3DTA_TEXTURE | secondAlpha, D3DTA_CURRENT);
    // Stage 1 reads the second coordinate pair of the vertex, which the tessellator fills
    // separately from the first.
    cache.setStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    next = 2;
  } else {
    block.setTexture(1, nullptr);
  }
  cache.disableStage(next);
}

// Replaces the material, blend and lighting switch that the earlier steps of applyBatchState set,
// so it must run after them.
void SkyRenderer::applyLighting() {
  RenderStateCache& cache = *g_renderCore->stateCache;
  // Made at the first lit batch of the run and kept unchanged after it.
  static D3DLIGHT9 lights[3];
  // Both statics are shared by every instance of the batcher, so the first lit batch of any of
  // them fixes the lights for all.
  static bool made = false;
  if (!made) {
    // Used when there is no scene or current camera. The result is kept in that case too, since
    // the lights are not built again.
    Matrix34 camera(1.0f);
    camera.t = Vector3();
    RenderSceneService* scene = renderCoreServices().scene;
    if (RenderSceneCamera* current = scene ? scene->currentCamera() : nullptr) {
      camera = current->viewRecord();
    }
    const Vector3& right = camera.axes.row[0];
    const Vector3& up = camera.axes.row[1];
    const Vector3& forward = camera.axes.row[2];
    // The first light travels against the camera's forward axis, the other two along its right and
    // up axes, with the right one the strongest at 0.25.
    lights[0] = directionalLight(0.1f, Vector3(-forward.x, -forward.y, -forward.z), camera.t);
    lights[1] = directionalLight(0.25f, right, camera.t);
    lights[2] = directionalLight(0.1f, up, camera.t);
    made = true;
  }
  D3DMATERIAL9 material;
  std::memset(&material, 0, sizeof material);
  material.Diffuse = colourValue(0.5f, 0.5f, 0.5f, 0.8f);
  material.Ambient = colourValue(1.0f, 1.0f, 1.0f, 1.0f);
  cache.setMaterial(material);
  g_renderCore->shaderManager->materialState().setBlend(kBlendAlphaZ);
  for (int i = 0; i < 3; ++i) {
    cache.setLight(i, lights[i]);
    cache.enableLight(i, true);
  }
  // Turns lighting back on after resetTransformState switched it off; the next batch starts unlit
  // again through that same reset.
  cache.setRenderState(D3DRS_LIGHTING, 1);
}
