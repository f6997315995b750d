// The passes that draw one part of one model element: the programmable
// passes (shader variants, element_passes_programmable*.cpp) and the
// fixed-function passes (texture stage set-ups, element_passes_ffp*.cpp).
// The element's renderer (`ModelElementInstance::renderPasses`) picks one by the
// material's type; the depth, shadow and rain-map passes are called by the
// element's own routines.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

class MaterialInstance;
class ModelElementInstance;
class ObjectContext;
struct SceneShadowRecord;

// What every pass is called with.
struct ElementPassArgs {
  // The render side of the element's model (opaque to the passes; handed
  // back to the element).
  ObjectContext* context = nullptr;
  MaterialInstance* material = nullptr;
  ModelElementInstance* element = nullptr;
  int32_t lod = 0;
  // The element's light, or -1 for none.
  int32_t light = -1;
  // The light-pass number, or -1 for a draw without light passes.
  int32_t lightPass = -1;
  int32_t subPass = 0;
  // The part index, or -1 for every part.
  int32_t part = -1;
};

// Programmable passes; true when they drew unless said otherwise.
bool renderElementDynamic20(const ElementPassArgs& args);
bool renderElementUnlit20(const ElementPassArgs& args);
bool renderElementMaterial62(const ElementPassArgs& args);
// Water20 and WaterNorm20 return true only after a light pass.
bool renderElementWater20(const ElementPassArgs& args);
bool renderElementWaterNormal20(const ElementPassArgs& args);
// The depth-of-field depth pass; false even when it drew.
bool renderElementDepth(const ElementPassArgs& args);
// The shadow projection pass with the scene's shadow record; false even
// when it drew.
bool renderElementShadowReceive(const ElementPassArgs& args, const SceneShadowRecord& shadow);
// The receive pass's mShadow of a record: its projection, the texture-space
// flip and bias, then its cell's corner and size, so that a world point
// lands at 0..1 across the record's cell.
platform::D3DMATRIX shadowReceiveMatrix(const SceneShadowRecord& shadow);
// The shadow caster pass with the shadow target's view-projection matrix;
// false even when it drew.
bool renderElementShadowMap(const ElementPassArgs& args, const platform::D3DMATRIX& viewProjection);
// The rain-map (top-down area) pass.
bool renderElementContextPass(const ElementPassArgs& args);

// Fixed-function passes; true when they drew, except the water pass.
bool renderElementFfpDiffuse(const ElementPassArgs& args);
bool renderElementFfpDiffuseLightmap(const ElementPassArgs& args);
bool renderElementFfpLinkedDiffuse(const ElementPassArgs& args);
bool renderElementFfpDefault(const ElementPassArgs& args);
bool renderElementFfpWater(const ElementPassArgs& args);
// The rain-map pass on the fixed-function path: the heights written by the
// active height-trace stages; false outside a trace.
bool renderElementFfpContextPass(const ElementPassArgs& args);
// Sets up the states of the element's extra pass; the caller draws.
void renderElementExtraPass(const ElementPassArgs& args);
// The fixed-function pass of the material's type (nothing for types 16,
// 17 and those above 32); its result.
bool renderElementFfpForType(const ElementPassArgs& args);
// Binds the animated water texture to a stage; true once a frame was chosen.
bool waterFrameStage(int32_t stage);
