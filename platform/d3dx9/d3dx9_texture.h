// The texture part of D3DX9 that the engine calls: image information and
// texture creation from an image file held in memory (DDS 2D and cube, TGA,
// PNG, JPEG) on the software device, with resizing, mip chains and format
// conversion, and the rounding of a texture request to what a device takes.
// Volume textures are described but never created; image files are content,
// so every malformed or truncated file answers D3DXERR_INVALIDDATA.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9_results.h"

namespace platform {

// Size, level count and format arguments: take the default, keep the
// file's size without rounding, or take the file's own value.
constexpr uint32_t D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr uint32_t D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFEu;
constexpr uint32_t D3DX_FROM_FILE = 0xFFFFFFFDu;
constexpr D3DFORMAT D3DFMT_FROM_FILE = D3DFORMAT(0xFFFFFFFDu);

// Filters: the low byte picks the kind, the high bits are modifiers (kept
// for the caller's sake; dithering and mirroring change nothing here).
constexpr uint32_t D3DX_FILTER_NONE = 1;
constexpr uint32_t D3DX_FILTER_POINT = 2;
constexpr uint32_t D3DX_FILTER_LINEAR = 3;
constexpr uint32_t D3DX_FILTER_TRIANGLE = 4;
constexpr uint32_t D3DX_FILTER_BOX = 5;
constexpr uint32_t D3DX_FILTER_MIRROR_U = 0x10000;
constexpr uint32_t D3DX_FILTER_MIRROR_V = 0x20000;
constexpr uint32_t D3DX_FILTER_MIRROR_W = 0x40000;
constexpr uint32_t D3DX_FILTER_DITHER = 0x80000;

// D3DCAPS9::TextureCaps bits that shape a texture request.
constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY = 0x20;
constexpr uint32_t D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;

enum D3DXIMAGE_FILEFORMAT : uint32_t {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
  D3DXIFF_PPM = 5,
  D3DXIFF_DIB = 6,
  D3DXIFF_HDR = 7,
  D3DXIFF_PFM = 8,
};

struct D3DXIMAGE_INFO {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t Depth = 0;
  uint32_t MipLevels = 0;
  D3DFORMAT Format = D3DFMT_UNKNOWN;
  D3DRESOURCETYPE ResourceType = D3DRTYPE_TEXTURE;
  D3DXIMAGE_FILEFORMAT ImageFileFormat = D3DXIFF_BMP;
};

// A palette entry; kept for the signature, palettes are never produced.
struct PALETTEENTRY {
  uint8_t peRed = 0;
  uint8_t peGreen = 0;
  uint8_t peBlue = 0;
  uint8_t peFlags = 0;
};

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, uint32_t size, D3DXIMAGE_INFO* info);

// Rounds a request to the device: a default side becomes 256 (or the other
// side), sides are clamped to the device's largest texture (and to powers of
// two or squares where its caps ask), the level count to the full chain, and
// a format the device cannot keep (or, for a render target, draw into)
// becomes the nearest one it can. Each pointer may be null.
HRESULT D3DXCheckTextureRequirements(IDirect3DDevice9* device, uint32_t* width, uint32_t* height,
                                     uint32_t* levels, uint32_t usage, D3DFORMAT* format,
                                     D3DPOOL pool);
HRESULT D3DXCheckCubeTextureRequirements(IDirect3DDevice9* device, uint32_t* size,
                                         uint32_t* levels, uint32_t usage, D3DFORMAT* format,
                                         D3DPOOL pool);

// Width, height, levels and format take D3DX_DEFAULT (or 0 / D3DFMT_UNKNOWN)
// for the file's values rounded by D3DXCheckTextureRequirements, and
// D3DX_FROM_FILE for the file's own. `filter` scales the top level,
// `mipFilter` makes the lower levels a file does not carry. A non-zero
// colour key turns matching texels into transparent black. `info` may be
// null; `palette` must be.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data,
                                            uint32_t size, uint32_t width, uint32_t height,
                                            uint32_t levels, uint32_t usage, D3DFORMAT format,
                                            D3DPOOL pool, uint32_t filter, uint32_t mipFilter,
                                            D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                            PALETTEENTRY* palette, IDirect3DTexture9** texture);
// Every D3DX default, in the managed pool.
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data,
                                          uint32_t size, IDirect3DTexture9** texture);

// A cube texture from a cube DDS (a plain image fills all six faces).
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data,
                                                uint32_t size, uint32_t edge, uint32_t levels,
                                                uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                                uint32_t filter, uint32_t mipFilter,
                                                D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                                PALETTEENTRY* palette,
                                                IDirect3DCubeTexture9** texture);
HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* device, const void* data,
                                              uint32_t size, IDirect3DCubeTexture9** texture);

}  // namespace platform
