// The texture code's slot operations as the render core connects them until
// the texture manager proper lands: allocation finds the manager's textures
// by name, binding sets the slot's current texture on a stage through the
// material state with the stage's address and filter states, and a release
// lets go of the handlers.
#pragma once

#include <cstdint>

#include "render/texture_slot.h"

class RenderCore;

class RenderTextureSlotOperations : public TextureSlotOperations {
 public:
  // Animated slots find their frames as the name with a four-digit frame
  // number; frame 0 is the main handler.
  static constexpr uint32_t kAnimated = 0x10000;

  explicit RenderTextureSlotOperations(RenderCore& core) : m_core(core) {}

  // True for a disabled slot or one that already holds its textures, and
  // when the manager knows the slot's texture (an animated slot: frame 0).
  bool allocateForQuality(TextureSlot& slot, uint32_t flags) override;
  // `filterKind` picks the device's sampler filter preset; a nonzero `flag`
  // asks for the highest filtering, which only applies above the minimum
  // details. A stage outside 0..15 is left alone: stage numbers come from
  // content (shader constant tables).
  void bind(TextureSlot& slot, int32_t stage, int32_t filterKind, int32_t flag) override;
  // `bind` for each listed register, reading at most eight entries.
  void bindToStages(TextureSlot& slot, const int32_t* registers, int32_t filterKind,
                    int32_t flag) override;
  // The manager owns the handlers: the slot only forgets them.
  void release(TextureSlot& slot, int32_t flag) override;

 private:
  RenderCore& m_core;
};
