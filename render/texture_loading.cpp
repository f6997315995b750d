// Creating a handler's texture from an image file held in memory (a ".dds",
// an in-memory TGA, an imported screenshot): the size and format worked out
// from the file, the device and the video profile, then a ladder of retries
// that adopts the file's format, changes the pool and halves the size.
#include "core/log.h"
#include "platform/d3dx9/d3dx9_texture.h"
#include "render/d3d_errors.h"
#include "render/texture_manager.h"
#include "render/video_system.h"

using namespace platform;

namespace {

// No texture side goes past this, whatever the device allows.
constexpr uint32_t kLargestSide = 2048;
// At minimum details and below high quality, neither side stays above this.
constexpr uint32_t kDowngradeSide = 1024;
constexpr uint32_t kSmallestSide = 8;
constexpr int kLadderEnd = 7;
constexpr int32_t kQualityHigh = 2;

// What one attempt asks D3DX for.
struct Attempt {
  uint32_t width = D3DX_DEFAULT;
  uint32_t height = D3DX_DEFAULT;
  uint32_t levels = D3DX_DEFAULT;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  uint32_t filter = D3DX_FILTER_NONE;
  uint32_t mipFilter = D3DX_FILTER_NONE;
};

uint32_t sideLimit(uint32_t deviceLimit) {
  return deviceLimit == 0 || deviceLimit > kLargestSide ? kLargestSide : deviceLimit;
}

}  // namespace

bool TextureManager::createFromFileInMemory(DXTextureHandler& handler, const uint8_t* bytes,
                                            uint32_t size, uint32_t loadFlags) {
  IDirect3DDevice9* device = g_video ? g_video->device.d3dDevice : nullptr;
  if (!device) return false;
  const char* name = handler.name.c_str();
  handler.memorySize = size;
  if (handler.options & DXTextureHandler::kOptionInterfaceImage) {
    handler.state |= DXTextureHandler::kStateInterfaceImage;
  } else {
    handler.state &= ~DXTextureHandler::kStateInterfaceImage;
  }

  if (handler.textureType == DXTextureHandler::kTypeCube) {
    IDirect3DCubeTexture9* cube = nullptr;
    const HRESULT result = D3DXCreateCubeTextureFromFileInMemory(device, bytes, size, &cube);
    if (FAILED(result) || !cube) {
      return logSystemError("Cannot allocate texture [%s]. Reason: [%s]", name,
                            d3dErrorText(result));
    }
    if (handler.texture) handler.texture->Release();
    handler.texture = cube;
    handler.measureMemory(true);
    return true;
  }
  if (handler.textureType != DXTextureHandler::kType2D) {
    return logSystemError("Undefined texture type for [%s.dds]", name);
  }

  const VideoSettings& profile = g_video->profile();
  Attempt a;
  a.pool = profile.details == 0 ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
  if ((loadFlags & DXTextureHandler::kLoadCompress) && profile.quality != kQualityHigh) {
    a.format = (loadFlags & DXTextureHandler::kLoadAlpha) ? D3DFMT_DXT5 : D3DFMT_DXT1;
  }
  if (loadFlags & DXTextureHandler::kLoadUncompressed) {
    a.format = (loadFlags & DXTextureHandler::kLoadAlpha) ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8;
    if (resourceLog()) logResource("Load texture [%s] uncompressed", name);
  }

  D3DXIMAGE_INFO info;
  const bool known = D3DXGetImageInfoFromFileInMemory(bytes, size, &info) == D3D_OK;
  if (known) {
    a.width = info.Width;
    a.height = info.Height;
    a.levels = info.MipLevels;
    D3DCAPS9 caps;
    if (device->GetDeviceCaps(&caps) != D3D_OK) caps = D3DCAPS9();
    const uint32_t limitW = sideLimit(caps.MaxTextureWidth);
    const uint32_t limitH = sideLimit(caps.MaxTextureHeight);
    bool changed = false;
    if (loadFlags & DXTextureHandler::kLoadLinear) {
      a.filter = D3DX_FILTER_LINEAR;
      changed = true;
    }
    if (a.width > limitW || a.height > limitH) {
      a.filter = D3DX_FILTER_LINEAR;
      changed = true;
      while (a.width > limitW || a.height > limitH) {
        a.width /= 2;
        a.height /= 2;
      }
      logError("Texture [%s] too big (%ix%i), current hardware support only (%ix%i). Reduce to (%ix%i)",
               name, int(info.Width), int(info.Height), int(limitW), int(limitH), int(a.width),
               int(a.height));
    }
    if (profile.details == 0) {
      a.filter = D3DX_FILTER_LINEAR;
      if (info.MipLevels > 1) a.mipFilter = D3DX_FILTER_LINEAR;
      if (profile.quality < kQualityHigh) {
        a.width = info.Width;
        a.height = info.Height;
        while (a.width > kDowngradeSide || a.height > kDowngradeSide) {
          a.width /= 2;
          a.height /= 2;
        }
        changed = true;
        if (resourceLog()) {
          logResource("Downgrade image [%s] size to %ix%i", name, int(a.width), int(a.height));
        }
      }
    }
    if ((info.MipLevels > 1 && changed) || (loadFlags & DXTextureHandler::kLoadLinearMip)) {
      a.mipFilter = D3DX_FILTER_LINEAR;
    }
    if (loadFlags & DXTextureHandler::kLoadNoMip) a.mipFilter = D3DX_FILTER_NONE;
  }
  const uint32_t fileWidth = known ? info.Width : 0;
  const uint32_t fileHeight = known ? info.Height : 0;
  const bool fileHasLevels = known && info.MipLevels > 1;

  HRESULT result = D3D_OK;
  int index = 0;
  while (index < kLadderEnd) {
    IDirect3DTexture9* texture = nullptr;
    result = D3DXCreateTextureFromFileInMemoryEx(device, bytes, size, a.width, a.height, a.levels,
                                                 0, a.format, a.pool, a.filter, a.mipFilter, 0,
                                                 nullptr, nullptr, &texture);
    if (SUCCEEDED(result) && texture) {
      // The last use stays: a texture made again keeps its place in the
      // caching rule.
      if (handler.texture) handler.texture->Release();
      handler.texture = texture;
      handler.measureMemory(true);
      return true;
    }
    logSystemError("Failed allocate texture [%s]: %s", name, d3dErrorText(result));
    // A file that is not what it declares stays so at any size, format or
    // pool: the rest of the ladder would only decode it again.
    if (result == D3DXERR_INVALIDDATA) break;
    int rung = index;
    int next = index + 1;
    if (rung == 0) {
      logResourceError("Failed allocate image [%s] %ix%i", name,
                       int(a.width == D3DX_DEFAULT ? fileWidth : a.width),
                       int(a.height == D3DX_DEFAULT ? fileHeight : a.height));
      a.format = D3DFMT_UNKNOWN;
      a.filter = D3DX_DEFAULT;
      if (fileHasLevels) {
        a.mipFilter = D3DX_DEFAULT;
        a.levels = D3DX_DEFAULT;
      }
      if (resourceLog()) logResource("Adopt image [%s] format to current hardware", name);
      next = 2;
    } else if (rung == 2) {
      if (a.pool != D3DPOOL_MANAGED) {
        a.pool = D3DPOOL_MANAGED;
        if (resourceLog()) logResource("Change image [%s] pool to MANAGED", name);
      } else {
        rung = 3;
        next = 4;
      }
    } else if (rung == 4) {
      a.pool = D3DPOOL_SYSTEMMEM;
      if (resourceLog()) logResource("Change image [%s] pool to SYSMEM", name);
    }
    if (rung == 3 || rung == 5 || rung == 6) {
      if (a.width == D3DX_DEFAULT || a.height == D3DX_DEFAULT) {
        a.width = fileWidth;
        a.height = fileHeight;
      }
      a.width /= 2;
      a.height /= 2;
      if (a.levels != 1) a.levels = D3DX_DEFAULT;
      if (a.width < kSmallestSide || a.height < kSmallestSide) {
        logResourceError("Can't reduce image [%s] more", name);
        break;
      }
      if (resourceLog()) {
        logResource("Reduce image [%s] size to %ix%i", name, int(a.width), int(a.height));
      }
    }
    index = next;
  }
  return logSystemError("Cannot allocate texture [%s]. Reason: [%s]", name, d3dErrorText(result));
}
