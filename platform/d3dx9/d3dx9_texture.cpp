// Image information and the rounding of texture requests to the device.
#include "platform/d3dx9/d3dx9_texture.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "platform/d3d9/shared_state.h"
#include "platform/d3dx9/image_file.h"
#include "platform/d3dx9/pixel_formats.h"

namespace platform {

namespace {

bool isDefault(uint32_t value) {
  return value == 0 || value == D3DX_DEFAULT || value == D3DX_DEFAULT_NONPOW2 ||
         value == D3DX_FROM_FILE;
}

uint32_t roundUpToPowerOfTwo(uint32_t value) {
  uint32_t out = 1;
  while (out < value && out < 0x80000000u) out <<= 1;
  return out;
}

// Whether the device's adapter keeps textures of `format`: the software
// device's layouts (for render targets those it can draw into), narrowed by
// the adapter's scripted format list.
bool deviceTakesFormat(const D3DCAPS9& caps, D3DFORMAT format, uint32_t usage) {
  if (textureFormatLayout(format).bytes == 0) return false;
  if ((usage & D3DUSAGE_RENDERTARGET) && !colourPlaneFormat(format)) return false;
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  const auto& adapters = d3d9::shared().script.adapters;
  if (caps.AdapterOrdinal >= adapters.size()) return true;
  const auto& formats = adapters[caps.AdapterOrdinal].textureFormats;
  return formats.empty() || std::find(formats.begin(), formats.end(), format) != formats.end();
}

// The nearest format the device keeps, or UNKNOWN: first the format
// itself, then, keeping alpha where the format has it, the common ones.
D3DFORMAT nearestFormat(const D3DCAPS9& caps, D3DFORMAT format, uint32_t usage) {
  if (format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE) format = D3DFMT_A8R8G8B8;
  if (deviceTakesFormat(caps, format, usage)) return format;
  static const D3DFORMAT kWithAlpha[] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
  static const D3DFORMAT kOpaque[] = {D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5,
                                      D3DFMT_X1R5G5B5, D3DFMT_A8R8G8B8};
  const bool alpha = d3dx::formatHasAlpha(format) || format == D3DFMT_DXT1;
  const D3DFORMAT* candidates = alpha ? kWithAlpha : kOpaque;
  const size_t count = alpha ? std::size(kWithAlpha) : std::size(kOpaque);
  for (size_t i = 0; i < count; ++i) {
    if (deviceTakesFormat(caps, candidates[i], usage)) return candidates[i];
  }
  return D3DFMT_UNKNOWN;
}

HRESULT checkRequirements(IDirect3DDevice9* device, uint32_t* width, uint32_t* height,
                          uint32_t* levels, D3DFORMAT* format, uint32_t usage, bool cube) {
  if (!device) return D3DERR_INVALIDCALL;
  D3DCAPS9 caps;
  HRESULT r = device->GetDeviceCaps(&caps);
  if (FAILED(r)) return r;

  D3DFORMAT chosen = D3DFMT_A8R8G8B8;
  if (format) {
    chosen = nearestFormat(caps, *format, usage);
    if (chosen == D3DFMT_UNKNOWN) return D3DERR_NOTAVAILABLE;
  }
  uint32_t w = width ? *width : 0, h = height ? *height : 0;
  if (isDefault(w) && isDefault(h)) {
    w = h = 256;
  } else if (isDefault(w)) {
    w = h;
  } else if (isDefault(h)) {
    h = w;
  }
  if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
    w = roundUpToPowerOfTwo(w);
    h = roundUpToPowerOfTwo(h);
  }
  if (caps.MaxTextureWidth) w = std::min(w, caps.MaxTextureWidth);
  if (caps.MaxTextureHeight) h = std::min(h, caps.MaxTextureHeight);
  if (cube || (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY)) w = h = std::min(w, h);
  // The top level of a block format is whole blocks.
  if (d3dx::blockFormat(chosen)) {
    w = (w + 3) & ~3u;
    h = (h + 3) & ~3u;
  }
  const uint32_t full = d3dx::fullChainLength(w, h);
  uint32_t count = levels ? *levels : 1;
  if (count == 0 || count == D3DX_DEFAULT || count > full) count = full;

  if (width) *width = w;
  if (height) *height = h;
  if (levels) *levels = count;
  if (format) *format = chosen;
  return D3D_OK;
}

}  // namespace

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, uint32_t size, D3DXIMAGE_INFO* info) {
  if (!data || size == 0 || !info) return D3DERR_INVALIDCALL;
  d3dx::ImageFile file;
  HRESULT r = d3dx::readImageFile(static_cast<const uint8_t*>(data), size, false, &file);
  if (SUCCEEDED(r)) *info = file.info;
  return r;
}

HRESULT D3DXCheckTextureRequirements(IDirect3DDevice9* device, uint32_t* width, uint32_t* height,
                                     uint32_t* levels, uint32_t usage, D3DFORMAT* format,
                                     D3DPOOL pool) {
  return checkRequirements(device, width, height, levels, format, usage, false);
}

HRESULT D3DXCheckCubeTextureRequirements(IDirect3DDevice9* device, uint32_t* size,
                                         uint32_t* levels, uint32_t usage, D3DFORMAT* format,
                                         D3DPOOL pool) {
  uint32_t w = size ? *size : 0, h = w;
  HRESULT r = checkRequirements(device, &w, &h, levels, format, usage, true);
  if (SUCCEEDED(r) && size) *size = w;
  return r;
}

}  // namespace platform
