// Binding a texture slot's current frame to sampler stages: the lazy load
// of texture caching, the stage's texture and its address and filter
// states.
#include "platform/d3d9/d3d9.h"
#include "render/dx_texture_handler.h"
#include "render/texture_slot.h"

using namespace platform;

void TextureSlot::bind(int32_t stage, int32_t samplerSet, bool fullFiltering) {
  if (!enabled) return;
  DXTextureHandler* handler = nullptr;
  if (currentFrame == 0) {
    handler = mainHandler;
  } else if (currentFrame > 0 && currentFrame <= frameHandlers.count()) {
    handler = frameHandlers[currentFrame - 1];
  }
  if (!handler) return;
  TextureSlotServices* services = textureSlotServices();
  // Stage numbers come from content (shader constant tables).
  if (!services || stage < 0 || stage >= kStages) return;

  if (services->textureCaching() && !(handler->state & DXTextureHandler::kStateLazyFailed)) {
    if (handler->deviceTexture()) {
      handler->lastUse = services->frameTime();
    } else {
      // Marked first, so a load that fails is not retried at every bind.
      handler->state |= DXTextureHandler::kStateLazyFailed;
      if (handler->allocate()) {
        handler->state &= ~DXTextureHandler::kStateLazyFailed;
        handler->lastUse = services->frameTime();
      }
    }
  }
  services->setStageTexture(stage, handler);

  if (kind == 1) {
    services->setSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    services->setSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    services->setSamplerState(stage, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
  } else {
    // An index the device's table lacks (set up by code, never read from a
    // stream) wraps, the device's own default.
    const int32_t modes = services->addressModeCount();
    const auto mode = [&](int32_t index) {
      return index >= 0 && index < modes ? services->addressMode(index)
                                         : uint32_t(D3DTADDRESS_WRAP);
    };
    services->setSamplerState(stage, D3DSAMP_ADDRESSU, mode(addressU));
    services->setSamplerState(stage, D3DSAMP_ADDRESSV, mode(addressV));
  }

  const bool full = fullFiltering && services->profile().details > 0;
  uint32_t filters[3];
  if (!services->samplerFilters(samplerSet, full, filters)) return;
  services->setSamplerState(stage, D3DSAMP_MIPFILTER, filters[0]);
  services->setSamplerState(stage, D3DSAMP_MINFILTER, filters[1]);
  services->setSamplerState(stage, D3DSAMP_MAGFILTER, filters[2]);
  if (filters[1] == D3DTEXF_ANISOTROPIC || filters[2] == D3DTEXF_ANISOTROPIC) {
    services->setSamplerState(stage, D3DSAMP_MAXANISOTROPY, services->maxAnisotropy(full));
  }
}

void TextureSlot::bindToStages(const int32_t* stages, int32_t samplerSet, bool fullFiltering) {
  if (!stages) return;
  for (int i = 0; i < kStageListLength && stages[i] >= 0; ++i) {
    bind(stages[i], samplerSet, fullFiltering);
  }
}

void TextureSlot::bindAllocating(int32_t stage, int32_t samplerSet, uint32_t flags,
                                 bool fullFiltering) {
  if (enabled && !mainHandler) allocateForQuality(flags, false);
  bind(stage, samplerSet, fullFiltering);
}

void TextureSlot::bindAllocatingToStages(const int32_t* stages, int32_t samplerSet,
                                         uint32_t flags, bool fullFiltering) {
  if (!stages) return;
  for (int i = 0; i < kStageListLength && stages[i] >= 0; ++i) {
    bindAllocating(stages[i], samplerSet, flags, fullFiltering);
  }
}
