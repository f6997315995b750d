// An image slot of an interface item (its image, or its mask): the texture
// shown, the source flags that choose its pass and blending, and the
// rectangle of the texture drawn (x, y, dx, dy in texture units).
#pragma once

#include <cstdint>

#include "render/texture_slot.h"

class StillFrameItemImage {
 public:
  // Source flags.
  static constexpr uint32_t kSourceAdditive = 1u << 10;
  static constexpr uint32_t kSourceSecondPass = 1u << 12;
  static constexpr uint32_t kSourceFlash = 1u << 20;

  StillFrameItemImage() = default;
  StillFrameItemImage(const StillFrameItemImage&) = delete;
  StillFrameItemImage& operator=(const StillFrameItemImage&) = delete;

  // Shows the texture of that name; false, with the slot left empty, when
  // the name is empty or no texture of that name can be had.
  bool setSource(const char* textureName);
  // An empty slot again: no texture, the whole texture drawn, flags 0.
  void clear();
  // Loads the slot's texture when it has a name; true for an empty slot.
  bool allocate();
  bool release();

  bool hasName() const { return texture.enabled && texture.name[0] != '\0'; }
  // A texture is ready to draw.
  bool hasTexture() const { return texture.currentHandler() != nullptr; }
  bool inSecondPass() const { return (sourceFlags & kSourceSecondPass) != 0; }

  TextureSlot texture;
  uint32_t sourceFlags = 0;
  float x = 0.0f, y = 0.0f, dx = 1.0f, dy = 1.0f;
  // Seconds since the slot was last drawn.
  double time = 0.0;
};
