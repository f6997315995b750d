// What materials take from the rest of the render side besides the device
// and the shader manager: the scene's fog, the two sizes that make "@"
// textures sample with set 14, the sky's current material, and the depth
// block that the depth pass reads.
#pragma once

#include <cstdint>

class MaterialInstance;

// The 68-byte block a material fills for the depth pass: a marker word,
// half the element tint, the opacity, and room the pass uses for itself.
struct DepthPassBlock {
  static constexpr int32_t kSize = 68;
  uint32_t marker = 0;
  float halfTint[3] = {0.0f, 0.0f, 0.0f};
  float opacity = 0.0f;
  uint32_t rest[12] = {};
};
static_assert(sizeof(DepthPassBlock) == DepthPassBlock::kSize, "the depth block is 68 bytes");

struct MaterialEnvironment {
  // The global fog that the scene and the sky set: a mode of the material
  // state block (0 off), its range and its colour.
  int32_t fogMode = 0;
  float fogStart = 0.0f;
  float fogEnd = 0.0f;
  float fogColour[3] = {0.0f, 0.0f, 0.0f};
  // A profile of exactly this width and height makes "@" source textures
  // sample with sampler-state set 14; 0 never matches.
  int32_t atTextureWidth = 0;
  int32_t atTextureHeight = 0;
  // The sky's current material (not owned); a release of that instance
  // clears it. Nothing sets it until the sky is built.
  MaterialInstance* skyMaterial = nullptr;
  DepthPassBlock depthBlock;
};

MaterialEnvironment& materialEnvironment();
