// The programmable element passes of the lit, unlit, plain, depth-of-field
// and rain-map draws (water: element_passes_water.cpp; shadows:
// element_passes_shadow.cpp).
#include <cstdint>

#include "render/element_pass_steps.h"
#include "render/element_passes.h"
#include "render/material_instance.h"
#include "render/material_math.h"
#include "render/material_state_block.h"
#include "render/model_element_instance.h"
#include "render/render_scene_services.h"
#include "render/render_settings.h"
#include "render/shader_families.h"
#include "render/shader_manager.h"
#include "render/video_system.h"

using namespace element_pass;

namespace {

// The material constants of the dynamic pass's lit draws.
void setMaterialConstants(PassTools& tools, const MaterialInstance& material) {
  const float* d = material.directions;
  ShaderProgram* pixel = tools.pixel();
  setVector(pixel, kVLightV1, d[0], d[1], d[2], 0.0f);
  setVector(pixel, kVLightV2, d[3], d[4], d[5], 0.0f);
  if (VertexData* b = binding(pixel, kVColorMain)) b->dirty = true;
  setSolidFill(tools);
}

bool videoDetailsMinimum() { return !g_video || g_video->profile().details == kDetailsMinimum; }

}  // namespace

bool renderElementDynamic20(const ElementPassArgs& args) {
  PassTools tools(args);
  if (!tools.ok || args.material->opacity == 0.0f) return false;
  MaterialInstance& material = *args.material;
  ModelElementInstance& element = *args.element;

  const int32_t a = args.light;
  const bool hasLight = a >= 0 && a < element.lightCount();
  const int32_t light = hasLight ? a : -1;
  MultyShaderDynamic20& family = tools.shaders->dynamic20();
  MultyShaderDynamic20::Setup& s = family.setup;
  s.DEPTH = 0;
  s.BONES = bonesParameter(args);
  s.PARALLAX = parallaxParameter(material);
  s.NORMALMAP = material.normalMapMode;
  s.TERRAIN = material.terrainMode;
  s.AMBIENT = material.ambientMode;
  s.ENVMAP = material.environmentMode;
  s.SPECULAR = material.specularMode;
  s.WAVE = material.waves.count;
  if (hasLight) {
    const uint32_t flags = element.lightFlags(a);
    s.LIGHT = lightOptionBit15(flags) ? 1 : 2;
    s.LMODE = !lightOptionBit8(flags) ? 0 : lightOptionBit9(flags, args.subPass) ? 2 : 1;
    s.LMASK = lightOptionBit10(flags, args.subPass) ? 1 : 0;
    if (s.TERRAIN != 0) {
      s.LMASK = 0;
      if (s.LMODE == 2) s.LMODE = 1;
    }
  } else {
    s.LIGHT = s.LMODE = s.LMASK = 0;
    if (s.AMBIENT != 3) {
      s.SPECULAR = 0;
      if (s.ENVMAP == 0) s.NORMALMAP = 0;
    }
  }

  const bool environmentApart =
      s.ENVMAP != 0 && (material.blendMode > 1 || (s.TERRAIN == 2 && s.SPECULAR > 0));
  bool drawnBefore = false;
  if (args.lightPass > 0 || args.subPass > 0) {
    // A later light pass adds its light to what the first one drew.
    s.ENVMAP = 0;
    s.AMBIENT = 0;
    drawnBefore = true;
  } else if (environmentApart) {
    const int32_t environment = s.ENVMAP;
    s.ENVMAP = 0;
    if (!selectVariant(tools, family, material)) return false;
    prepare(tools, args, light, args.subPass, args.part);
    draw(tools, args, args.part);
    s.ENVMAP = environment;
    s.LIGHT = s.LMODE = s.LMASK = s.SPECULAR = s.AMBIENT = 0;
    drawnBefore = true;
  }
  if (s.AMBIENT == 0 && s.TERRAIN == 2) s.TERRAIN = 1;

  if (s.PARALLAX > 0 && s.TERRAIN > 0 && s.LIGHT > 0 && s.AMBIENT > 0) {
    // Parallax terrain has no lit ambient variant: ambient goes first alone.
    const int32_t lightParameter = s.LIGHT, lightMode = s.LMODE, lightMask = s.LMASK;
    s.LIGHT = s.LMODE = s.LMASK = 0;
    if (!selectVariant(tools, family, material)) return false;
    prepare(tools, args, light, args.subPass, args.part);
    setMaterialConstants(tools, material);
    draw(tools, args, args.part);
    s.LIGHT = lightParameter;
    s.LMODE = lightMode;
    s.LMASK = lightMask;
    s.AMBIENT = 0;
    drawnBefore = true;
    if (s.TERRAIN == 2) s.TERRAIN = 1;
  }

  if (!selectVariant(tools, family, material)) return false;
  prepare(tools, args, light, args.subPass, args.part);
  setMaterialConstants(tools, material);
  if (drawnBefore && tools.state->blend() != 7) tools.state->setBlend(7);
  draw(tools, args, args.part);
  return true;
}

bool renderElementUnlit20(const ElementPassArgs& args) {
  PassTools tools(args);
  if (!tools.ok || args.material->opacity == 0.0f) return false;
  MaterialInstance& material = *args.material;
  MultyShaderDynamic20& family = tools.shaders->dynamic20();
  MultyShaderDynamic20::Setup& s = family.setup;
  s.DEPTH = s.ENVMAP = s.LIGHT = s.LMASK = s.LMODE = s.SPECULAR = 0;
  s.NORMALMAP = material.normalMapMode;
  s.AMBIENT = material.ambientMode;
  s.TERRAIN = material.terrainMode;
  s.WAVE = material.waves.count;
  s.BONES = bonesParameter(args);
  s.PARALLAX = parallaxParameter(material);
  if (!selectVariant(tools, family, material)) return false;
  prepare(tools, args, args.light, args.subPass, args.part);
  draw(tools, args, args.part);
  return true;
}

bool renderElementMaterial62(const ElementPassArgs& args) {
  PassTools tools(args);
  if (!tools.ok || args.material->opacity == 0.0f || videoDetailsMinimum()) return false;
  MaterialInstance& material = *args.material;
  MultyShaderDynamic20& family = tools.shaders->dynamic20();
  MultyShaderDynamic20::Setup& s = family.setup;
  s.DEPTH = s.NORMALMAP = s.ENVMAP = s.LIGHT = s.LMASK = s.LMODE = s.SPECULAR = 0;
  s.WAVE = material.waves.count;
  s.TERRAIN = material.terrainMode;
  s.AMBIENT = 1;
  s.PARALLAX = parallaxParameter(material);
  s.BONES = bonesParameter(args);
  if (!selectVariant(tools, family, material)) return false;
  prepare(tools, args, args.light, args.subPass, args.part);
  resetVector(tools.pixel(), kVColorAmbient, 1.0f, 1.0f, 1.0f, 1.0f);
  tools.state->setAlphaTest(MaterialStateBlock::kAlphaOff);
  tools.state->setBlend(0);
  tools.state->setCull(MaterialStateBlock::kCullNone);
  fogOff(tools);
  draw(tools, args, args.part);
  return true;
}

bool renderElementDepth(const ElementPassArgs& args) {
  PassTools tools(args);
  if (!tools.ok || args.material->opacity == 0.0f) return false;
  MaterialInstance& material = *args.material;
  MultyShaderDynamic20& family = tools.shaders->dynamic20();
  MultyShaderDynamic20::Setup& s = family.setup;
  s.PARALLAX = s.TERRAIN = s.NORMALMAP = s.ENVMAP = s.LIGHT = s.LMASK = s.LMODE = s.SPECULAR = 0;
  s.DEPTH = 1;
  // Blended and alpha-tested surfaces need their texture's alpha in depth.
  s.AMBIENT = (material.blendMode > 1 || material.alphaTestMode > 0) ? 1 : 0;
  s.WAVE = material.waves.count;
  s.BONES = bonesParameter(args);
  if (!selectVariant(tools, family, material)) return false;
  prepare(tools, args, args.light, args.subPass, args.part);
  setSolidFill(tools);

  float d[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  RenderSceneService* scene = renderCoreServices().scene;
  if (RenderSceneCamera* camera = scene ? scene->currentCamera() : nullptr) {
    if (const float* dof = camera->depthOfField()) {
      for (int i = 0; i < 4; ++i) d[i] = dof[i];
    }
  }
  ShaderProgram* pixel = tools.pixel();
  // A degenerate depth-of-field range gives 0, not an infinity.
  setVector(pixel, kVTT0, inverseOrZero(d[1] - d[0]), d[1], inverseOrZero(d[2] - d[1]), d[3]);
  setVector(pixel, kVTT1, renderSettings().hdrDepthAlphaClip, 0.0f, 0.0f, 0.0f);
  tools.state->setDepthFunction(6);
  fogOff(tools);
  tools.state->setBlend(14);
  tools.state->setAlphaTest(MaterialStateBlock::kAlphaMask);
  draw(tools, args, args.part);
  return false;
}

bool renderElementContextPass(const ElementPassArgs& args) {
  // Without shaders the heights come from the fixed-function stages.
  if (g_video && g_video->device.isFixedFunction()) return renderElementFfpContextPass(args);
  PassTools tools(args);
  if (!tools.ok || args.material->opacity == 0.0f) return false;
  tools.state->setDepthFunction(6);
  tools.shaders->setVertexShader(2);
  tools.shaders->setPixelShader(2);
  prepare(tools, args, -1, 0, -1);
  tools.state->setAlphaTest(MaterialStateBlock::kAlphaOff);
  tools.state->setBlend(0);
  tools.state->setCull(MaterialStateBlock::kCullNone);
  fogOff(tools);
  setSolidFill(tools);
  setVector(tools.pixel(), kVColorAmbient, 1.0f, 1.0f, 1.0f, 1.0f);
  draw(tools, args, args.part);
  return true;
}
