// The render-target stand-in of the procedural kind and the texture
// manager's registration of the procedural handlers.
#include "render/proc_target_stand_in.h"

#include "render/proc_texture_create.h"
#include "render/texture_manager.h"
#include "render/video_system.h"

using namespace platform;

// The scene copies and the combined depth of field are full size; the blur
// stages work at half size.
const ProcTargetName kProcTargetNames[6] = {
    {"prochdr1", 1}, {"prochdr2", 2}, {"prochdr3", 2},
    {"prochdr4", 2}, {"prochdr5", 2}, {"procpoissondof", 1},
};

ProcTargetStandIn::ProcTargetStandIn(const char* name, int32_t divisor) : divisor(divisor) {
  this->name = name;
  width = -1;
  height = -1;
  textureType = kType2D;
  usage = D3DUSAGE_RENDERTARGET;
  // Allocated by the manager's first load pass, forced or not.
  options = kOptionRenderTarget;
}

uint32_t ProcTargetStandIn::textureFormat() const { return D3DFMT_A8R8G8B8; }

bool ProcTargetStandIn::allocate() {
  if (texture) return true;
  if (!g_video || !g_video->device.d3dDevice) return false;
  const D3DPRESENT_PARAMETERS& present = g_video->device.presentParameters;
  const uint32_t d = divisor > 0 ? uint32_t(divisor) : 1;
  uint32_t w = present.BackBufferWidth / d;
  uint32_t h = present.BackBufferHeight / d;
  if (w == 0) w = 1;
  if (h == 0) h = 1;
  uint32_t levels = 1;
  D3DFORMAT format = D3DFMT_A8R8G8B8;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  IDirect3DTexture9* made = createProcTexture(name.c_str(), w, h, levels, usage, format, pool);
  if (!made) return false;
  texture = made;
  width = int32_t(w);
  height = int32_t(h);
  return true;
}

void TextureManager::registerProceduralHandlers() {
  // Stand-in: only the post-effect targets the frame draws into today.
  for (const ProcTargetName& target : kProcTargetNames) {
    if (!findHandler(target.name)) insert(new ProcTargetStandIn(target.name, target.divisor));
  }
}

bool TextureManager::createRenderTargets() {
  // The targets are sized when their textures are made; until the
  // procedural classes arrive this only makes sure they are registered.
  registerProceduralHandlers();
  return true;
}
