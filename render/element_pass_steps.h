// The steps the programmable element passes share: the render core's parts
// they work with, the variant selection with its material fall-back, the
// constant set-up of a draw, the draw itself, and the constant indices of
// the fixed name table that the passes address.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "render/shader_constant_names.h"

struct ElementPassArgs;
struct PassMaterial;
class MaterialInstance;
class MultyShader;
class ProcTextureTable;
class RenderStateCache;
class ShaderManager;
class ShaderProgram;
class TextureSlot;
class MaterialStateBlock;
struct VertexData;

namespace element_pass {

// The passes address the constants by their index in the name table.
using namespace shader_constant;

// The render core's parts a pass uses; `ok` is false without a render core,
// a material or an element (nothing can be drawn then).
struct PassTools {
  explicit PassTools(const ElementPassArgs& args);
  bool ok = false;
  ShaderManager* shaders = nullptr;
  MaterialStateBlock* state = nullptr;
  RenderStateCache* cache = nullptr;
  ProcTextureTable* procTextures = nullptr;

  ShaderProgram* vertex() const;
  ShaderProgram* pixel() const;
};

// The element's bone count for the level of detail, at most 4.
int32_t bonesParameter(const ElementPassArgs& args);
// 0 without a height map, 1 with one, 2 with one and the relief flag.
int32_t parallaxParameter(const MaterialInstance& material);

// What the variant parameters read of the material.
PassMaterial passMaterial(const MaterialInstance& material);

// Depth function 6, then the family's variant. Without both programs the
// material falls back to a plain one and the result is false.
bool selectVariant(PassTools& tools, MultyShader& family, MaterialInstance& material);
// vTT0 (1, 1, 0, 0), then the element's per-draw constants.
void prepare(PassTools& tools, const ElementPassArgs& args, int32_t light, int32_t subPass,
             int32_t part);
// Fill mode solid, then the element's draw of the part.
void draw(PassTools& tools, const ElementPassArgs& args, int32_t part);
void setSolidFill(PassTools& tools);
// Switches fog off in the material state.
void fogOff(PassTools& tools);

// The program's binding at `index`, or null.
VertexData* binding(ShaderProgram* program, int index);
void setVector(ShaderProgram* program, int index, float x, float y, float z, float w);
// Sets the value after clearing the binding's dirty mark, so that an
// unchanged value is not uploaded again.
void resetVector(ShaderProgram* program, int index, float x, float y, float z, float w);
// Binds the slot's current texture to the sampler registers the binding
// lists.
void bindSampler(TextureSlot* slot, ShaderProgram* program, int index);

}  // namespace element_pass
