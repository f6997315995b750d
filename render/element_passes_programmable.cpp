// The programmable element passes of the lit, unlit, plain, depth-of-field
// and rain-map draws (water: element_passes_water.cpp; shadows:
// element_passes_shadow.cpp).
#include <cstdint>

#include "render/element_pass_steps.h"
#include "render/element_pass_variants.h"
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
  // Two directions packed one after the other, so the array must hold at least six floats.
  const float* d = material.directions;
  ShaderProgram* pixel = tools.pixel();
  setVector(pixel, kVLightV1, d[0], d[1], d[2], 0.0f);
  setVector(pixel, kVLightV2, d[3], d[4], d[5], 0.0f);
  // Only raises the flag; the colour already in the binding is not changed here.
  if (VertexData* b = binding(pixel, kVColorMain)) b->dirty = true;
  setSolidFill(tools);
}

// No video system counts as minimum detail, so material 62 is skipped in that case too.
bool videoDetailsMinimum() { return !g_video || g_video->profile().details == kDetailsMinimum; }

}  // namespace

// Draws the element once for each step that dynamic20Draws lists, each with its own shader
// variant. If a later step finds no variant the result is false, although the earlier steps have
// already been drawn.
bool renderElementDynamic20(const ElementPassArgs& args) {
  PassTools tools(args);
  if (!tools.ok || args.material->opacity == 0.0f) return false;
  MaterialInstance& material = *args.material;
  ModelElementInstance& element = *args.element;

  const int32_t a = args.light;
  const bool hasLight = a >= 0 && a < element.lightCount();
  // An index outside the element's lights becomes -1 and passes no light flags on. With two
  // lights, index 1 is kept while 2 and -5 both become -1.
  const int32_t light = hasLight ? a : -1;
  PassLight passLight;
  if (hasLight) passLight = PassLight{element.lightFlags(a), args.subPass};
  const Dynamic20Draws draws = dynamic20Draws(passMaterial(material), bonesParameter(args),
                                              hasLight ? &passLight : nullptr, args.lightPass,
                                              args.subPass);
  MultyShaderDynamic20& family = tools.shaders->dynamic20();
  for (int i = 0; i < draws.count; ++i) {
    const Dynamic20Draw& step = draws.draws[i];
    // The family object belongs to the shader manager and still holds the set-up of whichever pass
    // used it last, so it must be filled before each variant is selected.
    family.setup = step.setup;
    if (!selectVariant(tools, family, material)) return false;
    prepare(tools, args, light, args.subPass, args.part);
    if (step.kind != Dynamic20DrawKind::EnvironmentApart) setMaterialConstants(tools, material);
    // A main draw that follows another draw of the same element has to add to it, not cover it, so
    // it gets blend 7, as the water's light pass does. This comes after prepare so that nothing
    // set there replaces it.
    if (step.kind == Dynamic20DrawKind::Main && draws.drawnBefore && tools.state->blend() != 7) {
      tools.state->setBlend(7);
    }
    draw(tools, args, args.part);
  }
  return true;
}

bool renderElementUnlit20(const ElementPassArgs& args) {
  PassTools tools(args);
  if (!tools.ok || args.material->opacity == 0.0f) return false;
  MaterialInstance& material = *args.material;
  MultyShaderDynamic20& family = tools.shaders->dynamic20();
  // Built from the material and bone count alone: no light flags go in, so the light index cannot
  // change which variant is chosen.
  family.setup = unlit20Setup(passMaterial(material), bonesParameter(args));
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
  family.setup = material62Setup(passMaterial(material), bonesParameter(args));
  if (!selectVariant(tools, family, material)) return false;
  prepare(tools, args, args.light, args.subPass, args.part);
  // This and the state changes below must stay after prepare, since they replace the material's
  // own ambient colour, alpha test, blend, culling and fog for this draw.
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
  family.setup = depthSetup(passMaterial(material), bonesParameter(args));
  if (!selectVariant(tools, family, material)) return false;
  prepare(tools, args, args.light, args.subPass, args.part);
  setSolidFill(tools);

  // Stays all zero when there is no scene, camera or depth-of-field data, and both reciprocals
  // below are then 0. With 10, 20 and 60 in the first three entries the shader gets 0.1, 20 and
  // 0.025, followed by the fourth entry unchanged.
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
  // Also false after a successful draw, so a caller cannot use the result to tell whether depth
  // was written.
  return false;
}

// Draws the surface unlit in white, without blending, culling or fog. With no video system at all
// the programmable path is still tried.
bool renderElementContextPass(const ElementPassArgs& args) {
  // Without shaders the heights come from the fixed-function stages.
  if (g_video && g_video->device.isFixedFunction()) return renderElementFfpContextPass(args);
  PassTools tools(args);
  if (!tools.ok || args.material->opacity == 0.0f) return false;
  tools.state->setDepthFunction(6);
  // Programs are picked by fixed slot numbers, not through a family's variants, so no set-up is
  // filled in and the material has no say in the shader.
  tools.shaders->setVertexShader(2);
  tools.shaders->setPixelShader(2);
  // The light index -1 means no light, so the heights do not depend on the lights around the
  // element.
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
