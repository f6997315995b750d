// Texture slots against the render core's texture manager, video profile,
// material state and state cache.
#include "render/texture_slot_binding.h"

#include <algorithm>

#include "core/game_time.h"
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

// Used by addressMode while there is no g_video. Its entry count has to stay equal to
// kAddressModes, because that constant is the only bound checked before either this table or the
// device's is indexed.
constexpr uint32_t kDefaultAddressModes[4] = {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP,
                                              D3DTADDRESS_MIRROR, D3DTADDRESS_BORDER};
constexpr int32_t kAddressModes = 4;

const RenderDevice* renderDevice() { return g_video ? &g_video->device : nullptr; }

}  // namespace

// Without a texture manager each name counts as unknown.
bool RenderTextureSlotServices::handlerExists(const char* name, int32_t request) {
  TextureManager* textures = m_core.textureManager.get();
  return textures && textures->getHandler(name, request, true) != nullptr;
}

bool RenderTextureSlotServices::attachToSlot(int32_t frame, const char* name, TextureSlot& slot,
                                             uint32_t options) {
  TextureManager* textures = m_core.textureManager.get();
  return textures && textures->attachToSlot(frame, name, slot, options);
}

TextureSlotServices::Profile RenderTextureSlotServices::profile() {
  // With no g_video the struct's defaults go out: normal quality, 1024 wide, details 2. Details
  // above 0 still let bind ask for the full filter triple.
  Profile answer;
  if (g_video) {
    const VideoSettings& settings = g_video->profile();
    answer.quality = settings.quality;
    answer.resWidth = settings.resWidth;
    answer.details = settings.details;
  }
  return answer;
}

bool RenderTextureSlotServices::textureCaching() {
  // With no handler services the answer is false, so bind skips its lazy load and goes straight to
  // setting the stage.
  TextureHandlerServices* services = textureHandlerServices();
  return services && services->textureCaching();
}

double RenderTextureSlotServices::frameTime() {
  return g_gameTime ? g_gameTime->real1.total : 0.0;
}

void RenderTextureSlotServices::setStageTexture(int32_t stage, DXTextureHandler* handler) {
  // The range test has to precede the cast to uint32_t, where -1 would become 4294967295. The
  // texture goes through the shader manager and the sampler states through the state cache, so
  // either can be absent without stopping the other.
  if (stage < 0 || stage >= MaterialStateBlock::kStages || !m_core.shaderManager) return;
  // Null takes the texture off the stage. A handler whose deviceTexture() is null does the same,
  // for instance after its lazy load failed in bind.
  m_core.shaderManager->materialState().setTexture(uint32_t(stage),
                                                   handler ? handler->deviceTexture() : nullptr);
}

void RenderTextureSlotServices::setSamplerState(int32_t stage, uint32_t type, uint32_t value) {
  if (stage < 0 || stage >= MaterialStateBlock::kStages || !m_core.stateCache) return;
  m_core.stateCache->setSamplerState(uint32_t(stage), D3DSAMPLERSTATETYPE(type), value);
}

int32_t RenderTextureSlotServices::addressModeCount() { return kAddressModes; }

uint32_t RenderTextureSlotServices::addressMode(int32_t index) {
  // Wrap is also what bind picks for an index outside the table, so both paths agree.
  if (index < 0 || index >= kAddressModes) return D3DTADDRESS_WRAP;
  const RenderDevice* d = renderDevice();
  return d ? d->addressModes[index] : kDefaultAddressModes[index];
}

bool RenderTextureSlotServices::samplerFilters(int32_t samplerSet, bool full,
                                               uint32_t filters[3]) {
  const RenderDevice* d = renderDevice();
  // This returns before filters is written, so a caller must not read the array after false. bind
  // then leaves the stage's filter states as they were.
  if (!d || samplerSet < 0 || samplerSet >= kSamplerSets) return false;
  const SamplerFilters& preset = d->samplerFilters[samplerSet];
  // Each preset holds its basic value at index 0 and its full one at index 1. The order mip,
  // minification, magnification is the one bind relies on when it reads filters[0] to filters[2].
  const int t = full ? 1 : 0;
  filters[0] = preset.mip[t];
  filters[1] = preset.minification[t];
  filters[2] = preset.magnification[t];
  return true;
}

uint32_t RenderTextureSlotServices::maxAnisotropy(bool full) {
  const RenderDevice* d = renderDevice();
  if (!d) return 1;
  // The full triple goes with the device's capability limit, the basic one with the configured
  // value. Direct3D counts anisotropy from 1, so a stored 0 becomes 1 while 16 stays 16.
  return std::max<uint32_t>(full ? d->capsMaxAnisotropy : d->maxAnisotropy, 1);
}
