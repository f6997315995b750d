// The programmable shadow passes: the projection of the soft-shadow texture
// onto receivers, and the draw of casters into the shadow map.
#include <cmath>
#include <cstdint>

#include "core/matrix34.h"
#include "render/element_pass_steps.h"
#include "render/element_pass_variants.h"
#include "render/element_passes.h"
#include "render/element_scene_services.h"
#include "render/material_instance.h"
#include "render/material_math.h"
#include "render/material_state_block.h"
#include "render/model_element_instance.h"
#include "render/proc_texture_table.h"
#include "render/shader_families.h"
#include "render/shader_manager.h"
#include "render/render_settings.h"
#include "render/texture_slot.h"
#include "render/vertex_data.h"
#include "render/video_system.h"

using namespace element_pass;
using platform::D3DMATRIX;

namespace {

// Despite their names these two slots serve renderElementShadowReceive; the caster pass gets its
// programs from selectVariant.
constexpr int kShadowCastVertexSlot = 17;
constexpr int kShadowCastPixelSlot = 16;

void setScalar(ShaderProgram* program, int index, float value) {
  setVector(program, index, value, 0.0f, 0.0f, 0.0f);
}

// A program without this constant has a null binding and is skipped, so the passes can set
// constants without asking which ones a program uses.
void setMatrix(ShaderProgram* program, int index, const D3DMATRIX& m, int mode) {
  if (VertexData* b = binding(program, index)) b->setMatrix(m, mode);
}

void fetchShared(ShaderProgram* program, int index, int kind) {
  if (VertexData* b = binding(program, index)) b->fetchShared(kind);
}

void clearDirty(ShaderProgram* program, int index) {
  if (VertexData* b = binding(program, index)) b->dirty = false;
}

}  // namespace

// Maps a receiver's position to coordinates within one part of the shadow texture. The steps run
// in row-vector order: projection, clip space to texture space with y flipped, shift, then scale.
// With o 0.25 and w 0.5, clip x 0 becomes 0.5, then 0.25 after the shift, then 0.5 after the
// scale.
D3DMATRIX shadowReceiveMatrix(const SceneShadowRecord& r) {
  const D3DMATRIX texture{{{0.5f, 0.0f, 0.0f, 0.0f},
                           {0.0f, -0.5f, 0.0f, 0.0f},
                           {0.0f, 0.0f, 0.5f, 0.0f},
                           {0.5f, 0.5f, 0.5f, 1.0f}}};
  D3DMATRIX offset = platform::identityMatrix();
  offset.m[3][0] = -r.o;
  // With h0 0.5 and h1 0.25 the shift is -0.25, so the rows from 0.25 to 0.5 of the texture are
  // stretched over 0 to 1.
  offset.m[3][1] = r.h0 - 1.0f + r.h1;
  D3DMATRIX scale = platform::identityMatrix();
  // An empty record with a zero size scales by 0, so no infinity gets into the matrix.
  scale.m[0][0] = inverseOrZero(r.w);
  scale.m[1][1] = inverseOrZero(r.h1);
  D3DMATRIX out;
  multiplyMatrices(r.projection, texture, out);
  // The result is also an operand here, so multiplyMatrices has to finish reading its inputs
  // before it writes the output.
  multiplyMatrices(out, offset, out);
  multiplyMatrices(out, scale, out);
  return out;
}

// Draws the receiver once more, blended over what is already there, with the shadow texture
// projected onto it. It returns false whether or not it drew, so the result says nothing about the
// shadow.
bool renderElementShadowReceive(const ElementPassArgs& args, const SceneShadowRecord& shadow) {
  PassTools tools(args);
  if (!tools.ok || !g_video || g_video->profile().details <= kDetailsMinimum) return false;
  ElementSceneService* scene = elementSceneService();
  if (!scene || !scene->hasScene()) return false;
  // The texture must already have been made by the shadow rendering; it is only looked up here,
  // and without a handler the pass is skipped.
  TextureSlot* shadowTexture = tools.procTextures->find("ProcSHADOW1");
  if (!shadowTexture || !shadowTexture->currentHandler() || args.material->opacity == 0.0f) {
    return false;
  }

  tools.state->setDepthFunction(6);
  ShaderProgram* vertex = tools.shaders->setVertexShader(kShadowCastVertexSlot);
  ShaderProgram* pixel = tools.shaders->setPixelShader(kShadowCastPixelSlot);
  fetchShared(vertex, kMViewProjection, kSharedViewProjection);
  fetchShared(vertex, kMViewInverse, kSharedViewInverse);
  const float time = tools.shaders->sharedValues()->time;
  setScalar(vertex, kFTime, time);
  setScalar(pixel, kFTime, time);
  prepare(tools, args, -1, 0, -1);
  setSolidFill(tools);

  clearDirty(vertex, kVTT0);
  clearDirty(vertex, kVTT1);
  clearDirty(pixel, kVColorAmbient);
  setVector(vertex, kVTT0, 1.0f, 1.0f, 0.0f, 0.0f);
  setVector(vertex, kVTT1, renderSettings().shadowOffset, 0.0f, 0.0f, 0.0f);
  setMatrix(vertex, kMShadow, shadowReceiveMatrix(shadow), kMatrixPlain);
  // The receiver program skins with as many weights as the element binds
  // bones (none: its vertices as they are).
  setVector(vertex, kVTT2, float(bonesParameter(args)), 0.0f, 0.0f, 0.0f);

  const Vector3& direction = shadow.lightDirection;
  const Vector3& position = shadow.objectLightPosition;
  setVector(pixel, kVLightDirection, direction.x, direction.y, direction.z, 1.0f);
  setVector(pixel, kVObjectSpaceLightPos, position.x, position.y, position.z, 1.0f);

  // Without an anchoring light: a 1, n 16, g 2 and black.
  ShadowAnchorLight light;
  // Reset as a whole, so nothing a failed lookup may have left in the light gets used.
  if (!scene->shadowAnchorLight(shadow, light)) light = ShadowAnchorLight();
  // With the default light and e at 0 this is 2 to the 16th, 65536, and the shader gets its
  // reciprocal, about 0.000015.
  const float k = std::pow(light.g + shadow.e, light.n);
  // A power that overflows or leaves its domain (a negative base) scales
  // by 0, as a power of 0 does.
  const float inverseK = k == 0.0f || !std::isfinite(1.0f / k) ? 0.0f : 1.0f / k;
  setVector(pixel, kVTT1, shadow.s * light.a * 2.0f, light.n, inverseK, 0.0f);
  // The same shift and scale as in shadowReceiveMatrix, given as the numbers that undo them: 0.5 *
  // 0.5 + 0.25 leads back to 0.5 in the example there. If one of the two formulas changes, the
  // other has to follow.
  setVector(pixel, kVTT0, shadow.w, shadow.h1, shadow.o, -(shadow.h0 - 1.0f + shadow.h1));
  if (VertexData* b = binding(pixel, kVColorAmbient)) {
    const float colour[3] = {light.colour.r, light.colour.g, light.colour.b};
    b->set3(colour);
  }

  // Set a second time because prepare has run since; the states of this pass must be the last ones
  // before the draw.
  tools.state->setDepthFunction(6);
  tools.state->setAlphaTest(MaterialStateBlock::kAlphaOff);
  tools.state->setBlend(2);
  tools.state->setCull(MaterialStateBlock::kCullNone);
  bindSampler(shadowTexture, pixel, kSDiffuseMap);
  draw(tools, args, -1);
  return false;
}

// Draws a caster with the shadow target's view and projection. Like the receiver pass it returns
// false even after drawing.
bool renderElementShadowMap(const ElementPassArgs& args, const D3DMATRIX& viewProjection) {
  PassTools tools(args);
  if (!tools.ok || args.material->opacity == 0.0f) return false;
  MaterialInstance& material = *args.material;
  MultyShaderDynamic20& family = tools.shaders->dynamic20();
  family.setup = shadowMapSetup(passMaterial(material), bonesParameter(args));
  if (!selectVariant(tools, family, material)) return false;
  ShaderProgram* vertex = tools.vertex();
  ShaderProgram* pixel = tools.pixel();
  setVector(vertex, kVTT0, 1.0f, 1.0f, 0.0f, 0.0f);
  prepare(tools, args, -1, 0, -1);
  resetVector(pixel, kVColorAmbient, 2.0f, 2.0f, 2.0f, 2.0f);

  Matrix34 attachment(1.0f);
  args.element->attachmentWorldTransform(attachment, args.context);
  const D3DMATRIX world = toMatrix4(attachment);
  setMatrix(vertex, kMWorld, world, kMatrixPlain);
  // In this mode only the world matrix is handed over and the binding adds the camera's view and
  // projection. The plain matrix set further down has to come later, or casters would be drawn as
  // the camera sees them.
  setMatrix(vertex, kMWorldViewProjection, world, kMatrixWorldViewProjection);
  setMatrix(vertex, kMWorldView, world, kMatrixWorldView);
  fetchShared(vertex, kMViewProjection, kSharedViewProjection);
  fetchShared(vertex, kMViewInverse, kSharedViewInverse);
  const float time = tools.shaders->sharedValues()->time;
  setScalar(vertex, kFTime, time);
  setScalar(pixel, kFTime, time);
  // The caster is seen from the shadow target, not from the camera.
  clearDirty(vertex, kMWorld);
  clearDirty(vertex, kMWorldViewProjection);
  D3DMATRIX worldViewProjection;
  // World comes first because vectors are rows here, with the translation in the last row; swapped
  // operands would put the caster in the wrong place.
  multiplyMatrices(world, viewProjection, worldViewProjection);
  setMatrix(vertex, kMWorld, world, kMatrixPlain);
  setMatrix(vertex, kMWorldViewProjection, worldViewProjection, kMatrixPlain);

  if (TextureSlot* white = tools.procTextures->find("procWhiteMap")) {
    // The white map is allocated by the first caster that needs it. If that fails, the sampler is
    // left alone and the draw still goes ahead.
    if (!white->currentHandler()) white->allocateForQuality(0);
    if (white->currentHandler()) bindSampler(white, pixel, kSDiffuseMap);
  }
  // These follow prepare so that a blended, alpha-tested or one-sided material is still drawn into
  // the map as a solid, two-sided shape.
  tools.state->setAlphaTest(MaterialStateBlock::kAlphaOff);
  tools.state->setBlend(0);
  fogOff(tools);
  tools.state->setCull(MaterialStateBlock::kCullNone);
  tools.state->setDepthFunction(1);
  draw(tools, args, -1);
  return false;
}
