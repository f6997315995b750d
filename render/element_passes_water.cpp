// The programmable water passes: an ambient pass with the wave, normal and
// reflection or environment textures, and an additive light pass.
#include <cstdint>

#include "render/dx_texture_handler.h"
#include "render/element_pass_steps.h"
#include "render/element_pass_variants.h"
#include "render/element_passes.h"
#include "render/element_scene_services.h"
#include "render/material_instance.h"
#include "render/material_state_block.h"
#include "render/model_element_instance.h"
#include "render/proc_texture_table.h"
#include "render/shader_families.h"
#include "render/shader_manager.h"
#include "render/texture_slot.h"
#include "render/vertex_data.h"
#include "render/video_system.h"

using namespace element_pass;

namespace {

// The wave and normal maps are package textures behind the procedural
// table's slots: the first water draw loads them. Unloaded, their samplers
// read black, which tilts every normal down (the water then mirrors the
// scene whole, at the Fresnel weight's cap) and flattens the waves. A map
// the packages lack is not looked for again.
TextureSlot* waterMap(ProcTextureTable& proc, const char* name) {
  TextureSlot* slot = proc.find(name);
  if (slot && slot->enabled && !slot->mainHandler && !slot->allocateForQuality(0, true)) {
    slot->enabled = false;
  }
  return slot;
}

void bindWaterTextures(PassTools& tools, bool reflection) {
  ShaderProgram* pixel = tools.pixel();
  ProcTextureTable& proc = *tools.procTextures;
  bindSampler(waterMap(proc, "water20_wave"), pixel, kSLightMap);
  bindSampler(waterMap(proc, "water20_normal"), pixel, kSNormalMap);
  if (!reflection) {
    ElementSceneService* scene = elementSceneService();
    TextureSlot* environment = scene ? scene->environmentTexture() : nullptr;
    bindSampler(environment, pixel, kSSpecularMap);
    bindSampler(environment, pixel, kSCubeMap);
    return;
  }
  TextureSlot* mirror = proc.find("ProcMirror");
  DXTextureHandler* texture = mirror ? mirror->currentHandler() : nullptr;
  if (!texture) return;
  bindSampler(mirror, pixel, kSSpecularMap);
  setVector(tools.vertex(), kVTT1, float(texture->width), float(texture->height), 0.0f, 0.0f);
}

// Both water families share the pass; they differ in the specular choice
// of the light pass.
bool renderWater(const ElementPassArgs& args, MultyShader& family, WaterSetup& s,
                 bool fixedSpecular) {
  PassTools tools(args);
  if (!tools.ok || !g_video || args.material->opacity == 0.0f) return false;
  MaterialInstance& material = *args.material;
  ModelElementInstance& element = *args.element;

  const VideoSettings& profile = g_video->profile();
  const bool reflection =
      waterReflects(profile.details, profile.waterReflection, profile.water);
  const PassMaterial inputs = passMaterial(material);
  const int32_t bones = bonesParameter(args);
  waterAmbientSetup(inputs, bones, reflection, s);

  if (args.lightPass < 1) {
    if (!selectVariant(tools, family, material)) return false;
    prepare(tools, args, args.light, args.subPass, args.part);
    if (VertexData* b = binding(tools.pixel(), kSDiffuseMap)) {
      // What the family's samplers make of a colour is theirs to decide.
      b->set(material.ambientColor.r + material.diffuseColor.r,
             material.ambientColor.g + material.diffuseColor.g,
             material.ambientColor.b + material.diffuseColor.b, material.opacity);
    }
    setSolidFill(tools);
    bindWaterTextures(tools, reflection);
    draw(tools, args, args.part);
  }
  if (args.lightPass < 0) return false;

  s.AMBIENT = 0;
  const int32_t a = args.light;
  if (a < 0 || a >= element.lightCount()) return false;
  waterLightSetup(inputs, bones, reflection, PassLight{element.lightFlags(a), args.subPass},
                  fixedSpecular, s);
  if (!selectVariant(tools, family, material)) return false;
  prepare(tools, args, a, args.subPass, args.part);
  setSolidFill(tools);
  tools.state->setBlend(7);
  bindWaterTextures(tools, reflection);
  draw(tools, args, args.part);
  return true;
}

}  // namespace

bool renderElementWater20(const ElementPassArgs& args) {
  PassTools tools(args);
  if (!tools.ok) return false;
  MultyShaderWater20& family = tools.shaders->water20();
  return renderWater(args, family, family.setup, true);
}

bool renderElementWaterNormal20(const ElementPassArgs& args) {
  PassTools tools(args);
  if (!tools.ok) return false;
  MultyShaderWaterNorm20& family = tools.shaders->waterNorm20();
  return renderWater(args, family, family.setup, false);
}
