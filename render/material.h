// The material instance of a model element as the element passes read it:
// its type and modes, colours, light vectors and texture slots, with the
// two operations the passes need (the fixed-function material and the
// fall-back to a plain material after a failed shader selection).
#pragma once

#include <cstdint>

#include "core/argb_color.h"
#include "platform/d3d9/d3d9.h"
#include "render/texture_slot.h"

// The shared material data behind instances of one material: the two light
// vectors that the dynamic pass hands to the pixel program.
struct MaterialData {
  float lightV1[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float lightV2[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class Material {
 public:
  // Flag word bits.
  static constexpr uint32_t kReliefFlag = 0x1000;
  // Cleared when the material falls back to a plain one.
  static constexpr uint32_t kPlainClearedFlags = 0x8f;
  // The type of a plain material, and of every material that failed.
  static constexpr int32_t kPlainType = 62;

  Material() = default;
  Material(const Material&) = delete;
  Material& operator=(const Material&) = delete;

  // Diffuse white; ambient half the ambient colour with the opacity as
  // alpha; specular, emissive and power 0.
  void fixedFunctionMaterial(platform::D3DMATERIAL9& out) const;
  // Logs the failed combination of modes, then becomes a plain material:
  // type 62, ambient mode 1, the other modes 0, no alpha test, blend 0,
  // depth function 6, default colours and flag bits 0x8f cleared. The
  // height map and the relief flag stay.
  void reduceToPlain();

  // Whether the height-map slot has a texture for its current frame.
  bool hasHeightMap() const { return heightMapSlot.currentHandler() != nullptr; }
  bool relief() const { return (flags & kReliefFlag) != 0; }

  int32_t type = 0;
  float opacity = 1.0f;

  // The default colours are white (the offset none); a plain material
  // goes back to them.
  ARGBColor ambientColor{1.0f, 1.0f, 1.0f, 1.0f};
  // Added to the ambient colour where programs receive it.
  ARGBColor ambientOffset{0.0f, 0.0f, 0.0f, 0.0f};
  ARGBColor diffuseColor{1.0f, 1.0f, 1.0f, 1.0f};
  ARGBColor environmentColor{1.0f, 1.0f, 1.0f, 1.0f};
  ARGBColor mainColor{1.0f, 1.0f, 1.0f, 1.0f};
  ARGBColor globalColor{1.0f, 1.0f, 1.0f, 1.0f};
  // Not owned; null reads as zero light vectors.
  const MaterialData* data = nullptr;

  int32_t ambientMode = 1;
  int32_t specularMode = 0;
  int32_t terrainMode = 0;
  int32_t normalMapMode = 0;
  int32_t environmentMode = 0;
  int32_t waveMode = 0;
  int32_t blendMode = 0;
  int32_t alphaTestMode = 0;
  int32_t cullMode = 2;
  int32_t depthFunction = 6;
  uint32_t flags = 0;
  bool overlay = false;
  // Chooses the sampler filter preset when a slot is bound.
  int32_t filterKind = 0;

  TextureSlot firstSlot;
  TextureSlot secondSlot;
  TextureSlot extraPassSlot;
  TextureSlot heightMapSlot;
  // The first slot of the linked texture block; not owned, may be null.
  TextureSlot* linkedSlot = nullptr;
};
