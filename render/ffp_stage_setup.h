// What the fixed-function element passes share: one texture stage's set-up
// written into the state cache, the texture factor's packing, and the
// checks and draw that open and close every pass.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

struct ARGBColor;
struct ElementPassArgs;
class MaterialInstance;
class RenderCore;
class RenderStateCache;

// A stage's colour and alpha operations with their arguments, coordinate
// set and result. `kKeep` leaves an argument as it is (operations that
// take one argument, or none).
struct FfpStage {
  static constexpr uint32_t kKeep = 0xFFFFFFFFu;

  uint32_t colorOp;
  uint32_t colorArg1;
  uint32_t colorArg2;
  uint32_t alphaOp;
  uint32_t alphaArg1;
  uint32_t alphaArg2;
  uint32_t texCoordIndex;
  uint32_t result;
};

// The disabled stage that ends a chain.
constexpr FfpStage kFfpStageOff{platform::D3DTOP_DISABLE, FfpStage::kKeep, FfpStage::kKeep,
                                platform::D3DTOP_DISABLE, FfpStage::kKeep, FfpStage::kKeep,
                                0, platform::D3DTA_CURRENT};

void setFfpStage(RenderStateCache& cache, uint32_t stage, const FfpStage& setup);
// A channel byte by the render core's colour packing: above 1 counts as 1.
uint32_t ffpChannelByte(float value);
// 0xAARRGGBB from a colour's red, green and blue and an alpha value 0..1.
uint32_t ffpPackColor(float red, float green, float blue, float alpha);
// The mean of two colours' red, green and blue.
ARGBColor ffpMeanColor(const ARGBColor& a, const ARGBColor& b);
// The render core when the pass can run: arguments complete, the material
// neither an overlay skipped by "ffp_disable_overlay_render" nor fully
// transparent. Null otherwise.
RenderCore* ffpPassCore(const ElementPassArgs& args);
// The material's own alpha test, blend and fog, chosen as its binding
// chooses them on the shader path, and the depth test of a model draw
// (less or equal): a fixed-function draw must not inherit the choices of
// whatever the frame drew before it (the sky, the interface's movies).
void ffpMaterialChoices(RenderCore& core, MaterialInstance& material);
// Forgets the current programs of the shader manager and of the cache, so
// nothing programmable stays bound for a fixed-function draw.
void ffpClearPrograms(RenderCore& core);
// Solid fill and the element's draw of the part.
bool ffpDraw(RenderCore& core, const ElementPassArgs& args);
