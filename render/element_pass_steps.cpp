// The shared steps of the programmable element passes.
#include "render/element_pass_steps.h"

#include <algorithm>

#include "render/element_pass_variants.h"
#include "render/element_passes.h"
#include "render/material_instance.h"
#include "render/material_state_block.h"
#include "render/model_element_instance.h"
#include "render/multy_shader.h"
#include "render/proc_texture_table.h"
#include "render/render_core.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "render/vertex_data.h"

namespace element_pass {

// Leaves ok false and the pointers null when something is missing. Callers must test ok first, as
// vertex() and pixel() go through shaders unchecked. The pointers are borrowed from the render
// core and are not released here.
PassTools::PassTools(const ElementPassArgs& args) {
  RenderCore* core = g_renderCore;
  if (!args.material || !args.element || !core || !core->shaderManager || !core->stateCache ||
      !core->procTextures) {
    return;
  }
  shaders = core->shaderManager.get();
  state = &shaders->materialState();
  cache = core->stateCache.get();
  procTextures = core->procTextures.get();
  ok = true;
}

// Asks the shader manager anew at each call, so the answer follows the latest variant selection; a
// pointer kept from before selectVariant may belong to another variant.
ShaderProgram* PassTools::vertex() const { return shaders->currentVertexProgram(); }
ShaderProgram* PassTools::pixel() const { return shaders->currentPixelProgram(); }

// A count of 6 gives 4 and a negative one gives 0. The upper bound must agree with kMostBones of
// the variant sweep, or passes would ask for variants the sweep does not list.
int32_t bonesParameter(const ElementPassArgs& args) {
  return std::clamp<int32_t>(args.element->boneCount(args.lod), 0, 4);
}

int32_t parallaxParameter(const MaterialInstance& material) {
  if (!material.hasHeightMap()) return 0;
  return material.relief() ? 2 : 1;
}

PassMaterial passMaterial(const MaterialInstance& material) {
  PassMaterial m;
  m.type = material.type();
  m.ambientMode = material.ambientMode;
  m.specularMode = material.specularMode;
  m.terrainMode = material.terrainMode;
  m.normalMapMode = material.normalMapMode;
  m.environmentMode = material.environmentMode;
  m.waves = material.waves.count;
  m.blendMode = material.blendMode;
  m.alphaTestMode = material.alphaTestMode;
  m.parallax = parallaxParameter(material);
  return m;
}

// Must run before prepare and draw, which work with the programs chosen here. On false the
// material has already been reset, while the depth function stays at 6.
bool selectVariant(PassTools& tools, MultyShader& family, MaterialInstance& material) {
  tools.state->setDepthFunction(6);
  tools.shaders->selectVariant(family);
  if (tools.vertex() && tools.pixel()) return true;
  material.failureReset();
  return false;
}

void prepare(PassTools& tools, const ElementPassArgs& args, int32_t light, int32_t subPass,
             int32_t part) {
  setVector(tools.vertex(), kVTT0, 1.0f, 1.0f, 0.0f, 0.0f);
  // An element that cannot set its constants still draws with what the
  // programs hold; the passes have no use for the answer.
  args.element->render(args.context, *args.material, args.lod, tools.vertex(), tools.pixel(),
                       light, subPass, part);
}

void setSolidFill(PassTools& tools) {
  tools.cache->setRenderState(platform::D3DRS_FILLMODE, platform::D3DFILL_SOLID);
}

void draw(PassTools& tools, const ElementPassArgs& args, int32_t part) {
  setSolidFill(tools);
  args.element->drawPart(args.context, *args.material, args.lod, part, 0);
}

void fogOff(PassTools& tools) { tools.state->setFog(MaterialStateBlock::kFogOff, 0.0f, 0.0f); }

VertexData* binding(ShaderProgram* program, int index) {
  return program ? program->binding(index) : nullptr;
}

// A program without this binding is passed over silently, so a pass can set a constant without
// knowing whether the chosen variant has it.
void setVector(ShaderProgram* program, int index, float x, float y, float z, float w) {
  if (VertexData* b = binding(program, index)) b->set(x, y, z, w);
}

void resetVector(ShaderProgram* program, int index, float x, float y, float z, float w) {
  // The mark is cleared before the set, since clearing it afterwards would also drop a mark raised
  // for a changed value.
  if (VertexData* b = binding(program, index)) {
    b->dirty = false;
    b->set(x, y, z, w);
  }
}

void bindSampler(TextureSlot* slot, ShaderProgram* program, int index) {
  VertexData* b = binding(program, index);
  // Without a slot or a binding nothing is bound, and the stages keep what they had.
  if (slot && b) slot->bindToStages(b->registers, 0, 0);
}

}  // namespace element_pass
