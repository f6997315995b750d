// A model element as the element passes see it: its bones per level of
// detail, its lights, the per-draw constant set-up, the fixed-function
// light set-up and the draw of a part. Scene objects implement it; the
// passes only call it. `renderPasses` chooses the pass by material type.
#pragma once

#include <cstdint>

#include "core/matrix34.h"

struct ElementPassArgs;
class MaterialInstance;
class ObjectContext;
class ShaderProgram;

// The option bits of a light's flag word that choose the light parameters
// of the shader variants; bits 9 and 10 only count in sub-pass 0.
inline bool lightOptionBit15(uint32_t flags) { return (flags & (1u << 15)) != 0; }
inline bool lightOptionBit8(uint32_t flags) { return (flags & (1u << 8)) != 0; }
inline bool lightOptionBit9(uint32_t flags, int32_t subPass) {
  return subPass == 0 && (flags & (1u << 9)) != 0;
}
inline bool lightOptionBit10(uint32_t flags, int32_t subPass) {
  return subPass == 0 && (flags & (1u << 10)) != 0;
}

class ModelElementInstance {
 public:
  virtual ~ModelElementInstance() = default;

  // The skinning bones of a level of detail.
  virtual int32_t boneCount(int32_t lod) const = 0;
  // The element's lights and each one's flag word (index below the count).
  virtual int32_t lightCount() const = 0;
  virtual uint32_t lightFlags(int32_t index) const = 0;

  // Sets the per-draw constants of both programs: world matrices, bones,
  // the light's constants for a light index (-1 none) and the material
  // colours. False when the element cannot be prepared.
  virtual bool render(ObjectContext* context, MaterialInstance& material, int32_t lod,
                      ShaderProgram* vertex, ShaderProgram* pixel, int32_t light, int32_t subPass,
                      int32_t part) = 0;
  // Sets the fixed-function lights of the element for the draw.
  virtual void setupFfpLights(ObjectContext* context, MaterialInstance& material, int32_t lod,
                              bool noLighting, int32_t part) = 0;
  // Draws the part (-1 every part), twice for a two-sided material; each
  // draw ends with the render core's draw commit and the device's draw call.
  virtual bool drawPart(ObjectContext* context, MaterialInstance& material, int32_t lod,
                        int32_t part, int32_t flag) = 0;
  // The world transform of the element's model attachment.
  virtual bool attachmentWorldTransform(Matrix34& transform, ObjectContext* context) = 0;

  // Draws the part through the pass of the material's type: on the
  // fixed-function path (details "minimum" or a fixed-function device) the
  // fixed-function pass; otherwise unlit for 16 and 17, water for 26 to 28
  // (not while the render core draws a secondary view), the plain pass for
  // 62 and the dynamic pass for every other type. The pass's result.
  bool renderPasses(const ElementPassArgs& args);
};
