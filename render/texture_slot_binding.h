// The render core's side of texture slots: the texture manager finds and
// attaches handlers, the video profile and device give quality, address
// modes and sampler filter presets, and the material state and state cache
// take a stage's texture and sampler states.
#pragma once

#include <cstdint>

#include "render/texture_slot.h"

class RenderCore;

class RenderTextureSlotServices : public TextureSlotServices {
 public:
  // Sampler sets are the device's filter presets.
  static constexpr int32_t kSamplerSets = 18;

  explicit RenderTextureSlotServices(RenderCore& core) : m_core(core) {}

  bool handlerExists(const char* name, int32_t request) override;
  bool attachToSlot(int32_t frame, const char* name, TextureSlot& slot,
                    uint32_t options) override;
  Profile profile() override;
  // As the texture handlers see it (the texture manager's setting).
  bool textureCaching() override;
  double frameTime() override;
  void setStageTexture(int32_t stage, DXTextureHandler* handler) override;
  void setSamplerState(int32_t stage, uint32_t type, uint32_t value) override;
  int32_t addressModeCount() override;
  uint32_t addressMode(int32_t index) override;
  bool samplerFilters(int32_t samplerSet, bool full, uint32_t filters[3]) override;
  uint32_t maxAnisotropy(bool full) override;

 private:
  RenderCore& m_core;
};
