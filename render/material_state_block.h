// The material state of the next draw as the render core needs it so far:
// the textures of the 16 stages, each written to the device only when it
// changed since it was last applied. The passes' blend, alpha test, cull,
// depth and fog choices join it when the element passes land.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

class RenderStateCache;

class MaterialStateBlock {
 public:
  static constexpr int kStages = 16;

  // Forgets every stage: no texture, nothing set, nothing applied.
  void reset();
  // Marks the stage's texture as set; a different texture is stored and
  // written again at the next apply. Stages outside 0..15 are ignored.
  void setTexture(uint32_t stage, platform::IDirect3DBaseTexture9* texture);
  // Writes every set stage whose texture was not applied yet straight to the
  // cache's device (textures do not go through the cache); without a device
  // nothing is written.
  void apply(RenderStateCache& cache);

  platform::IDirect3DBaseTexture9* texture(uint32_t stage) const {
    return stage < kStages ? m_stages[stage].texture : nullptr;
  }
  bool textureSet(uint32_t stage) const { return stage < kStages && m_stages[stage].set; }
  bool textureApplied(uint32_t stage) const { return stage < kStages && m_stages[stage].applied; }

 private:
  struct Stage {
    platform::IDirect3DBaseTexture9* texture = nullptr;
    bool set = false;
    bool applied = false;
  };
  Stage m_stages[kStages];
};
