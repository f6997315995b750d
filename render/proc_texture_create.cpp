// The procedure ladder of texture creation.
#include "render/proc_texture_create.h"

#include "core/log.h"
#include "platform/d3dx9/d3dx9_texture.h"
#include "render/d3d_errors.h"
#include "render/dx_texture_handler.h"
#include "render/video_system.h"

using namespace platform;

namespace {

// Attempt indexes run 0..6; the ladder ends when the next one reaches this.
constexpr int kAttemptsEnd = 7;
// Neither side of a retry goes below this.
constexpr uint32_t kSmallestRetrySide = 8;

// Halves both sides; false (reported) when either falls below the smallest.
bool halve(const char* name, uint32_t& width, uint32_t& height) {
  width /= 2;
  height /= 2;
  if (width < kSmallestRetrySide || height < kSmallestRetrySide) {
    logInfo("Can't reduce image [%s] more than %ix%i", name, int(width), int(height));
    return false;
  }
  logInfo("Reduce image [%s] size to %ix%i", name, int(width), int(height));
  return true;
}

}  // namespace

IDirect3DTexture9* createProcTexture(const char* name, uint32_t& width, uint32_t& height,
                                     uint32_t& levels, uint32_t usage, D3DFORMAT& format,
                                     D3DPOOL& pool) {
  if (!name) name = "";
  IDirect3DDevice9* device = g_video ? g_video->device.d3dDevice : nullptr;
  if (!device) return nullptr;
  HRESULT result =
      D3DXCheckTextureRequirements(device, &width, &height, &levels, usage, &format, pool);
  if (FAILED(result)) {
    logError("ProcTexMap: Can't find valid texture [%s] format (W=%i H=%i, %s in %s).", name,
             int(width), int(height), DXTextureHandler::formatName(uint32_t(format)),
             DXTextureHandler::poolName(uint32_t(pool)));
    return nullptr;
  }
  const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
  int index = 0;
  while (index < kAttemptsEnd) {
    IDirect3DTexture9* texture = nullptr;
    result = device->CreateTexture(width, height, levels, usage, format, pool, &texture, nullptr);
    if (SUCCEEDED(result) && texture) return texture;
    if (texture) texture->Release();
    int next = index + 1;
    switch (index) {
      case 0:
      case 1:
        // A render target must stay in the default pool; so must the
        // retries of a request that was managed already.
        if (renderTarget || pool == D3DPOOL_MANAGED) {
          next = halve(name, width, height) ? 3 : kAttemptsEnd;
        } else {
          pool = D3DPOOL_MANAGED;
          logInfo("Change image [%s] pool to MANAGED", name);
          next = 2;
        }
        break;
      case 4:
        if (!renderTarget) {
          pool = D3DPOOL_SYSTEMMEM;
          logInfo("Change image [%s] pool to SYSMEM", name);
        }
        break;
      default:
        if (!halve(name, width, height)) next = kAttemptsEnd;
        break;
    }
    index = next;
  }
  logSystemError("Cannot allocate texture [%s]. Reason: [%s]", name, d3dErrorText(result));
  return nullptr;
}
