// Allocation, binding and release of texture slots against the render
// core's texture manager, material state and state cache.
#include "render/texture_slot_binding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "render/dx_texture_handler.h"
#include "render/material_state_block.h"
#include "render/render_core.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "render/texture_manager.h"
#include "render/video_settings.h"
#include "render/video_system.h"

using namespace platform;

namespace {

constexpr int kStageListLength = 8;
constexpr int kSamplerPresets = 18;
// The highest animation frame a four-digit name can carry.
constexpr int kLastFrame = 9999;

// A slot's address index comes from content; one outside the table wraps,
// the device's own default.
uint32_t addressMode(const RenderDevice* device, int32_t index) {
  static const uint32_t kDefaults[4] = {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR,
                                        D3DTADDRESS_BORDER};
  if (index < 0 || index > 3) return D3DTADDRESS_WRAP;
  return device ? device->addressModes[index] : kDefaults[index];
}

}  // namespace

bool RenderTextureSlotOperations::allocateForQuality(TextureSlot& slot, uint32_t flags) {
  if (!slot.enabled || slot.mainHandler) return true;
  TextureManager* textures = m_core.textureManager.get();
  if (!textures) return false;
  if (!(flags & kAnimated)) {
    slot.mainHandler = textures->find(slot.name);
    return slot.mainHandler != nullptr;
  }
  char name[TextureSlot::kNameSize + 8];
  for (int frame = 0; frame <= kLastFrame; ++frame) {
    std::snprintf(name, sizeof name, "%s%04i", slot.name, frame);
    ManagedTexture* texture = textures->find(name);
    if (!texture) break;
    if (frame == 0) {
      slot.mainHandler = texture;
    } else {
      slot.frameHandlers.append(texture);
    }
  }
  return slot.mainHandler != nullptr;
}

void RenderTextureSlotOperations::bind(TextureSlot& slot, int32_t stage, int32_t filterKind,
                                       int32_t flag) {
  if (!slot.enabled || stage < 0 || stage >= MaterialStateBlock::kStages) return;
  DXTextureHandler* handler = slot.currentHandler();
  if (!handler) return;
  const uint32_t s = uint32_t(stage);
  m_core.shaderManager->materialState().setTexture(s, handler->deviceTexture());

  RenderStateCache& cache = *m_core.stateCache;
  const RenderDevice* device = g_video ? &g_video->device : nullptr;
  if (slot.kind == 1) {
    cache.setSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    cache.setSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    cache.setSamplerState(s, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
  } else {
    cache.setSamplerState(s, D3DSAMP_ADDRESSU, addressMode(device, slot.addressU));
    cache.setSamplerState(s, D3DSAMP_ADDRESSV, addressMode(device, slot.addressV));
  }
  if (!device || filterKind < 0 || filterKind >= kSamplerPresets) return;
  const bool full = flag != 0 && g_video->profile().details > kDetailsMinimum;
  const int t = full ? 1 : 0;
  const SamplerFilters& preset = device->samplerFilters[filterKind];
  cache.setSamplerState(s, D3DSAMP_MIPFILTER, preset.mip[t]);
  cache.setSamplerState(s, D3DSAMP_MINFILTER, preset.minification[t]);
  cache.setSamplerState(s, D3DSAMP_MAGFILTER, preset.magnification[t]);
  if (preset.minification[t] == D3DTEXF_ANISOTROPIC ||
      preset.magnification[t] == D3DTEXF_ANISOTROPIC) {
    const uint32_t anisotropy = full ? device->capsMaxAnisotropy : device->maxAnisotropy;
    cache.setSamplerState(s, D3DSAMP_MAXANISOTROPY, std::max<uint32_t>(anisotropy, 1));
  }
}

void RenderTextureSlotOperations::bindToStages(TextureSlot& slot, const int32_t* registers,
                                               int32_t filterKind, int32_t flag) {
  if (!registers) return;
  for (int i = 0; i < kStageListLength && registers[i] >= 0; ++i) {
    bind(slot, registers[i], filterKind, flag);
  }
}

void RenderTextureSlotOperations::release(TextureSlot& slot, int32_t) {
  slot.mainHandler = nullptr;
  slot.frameHandlers.release();
  std::memcpy(slot.name, slot.setupName, sizeof slot.name);
  slot.currentFrame = 0;
}
