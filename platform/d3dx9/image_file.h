// Image files in memory as D3DX reads them: the description (size, levels,
// format, kind) and the bytes of every level of every face. DDS levels keep
// the file's own bytes; TGA, PNG and JPEG are decoded to A8R8G8B8.
// Internal to platform/d3dx9.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx9/d3dx9_texture.h"

namespace platform {
namespace d3dx {

// Larger images are refused before any allocation.
constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImageTexels = uint64_t(1) << 26;

struct ImageFile {
  D3DXIMAGE_INFO info;
  // The layout of the bytes in `levels` (the file's format for DDS).
  D3DFORMAT dataFormat = D3DFMT_UNKNOWN;
  uint32_t faces = 1;
  // Face-major: levels[face * info.MipLevels + level], each packed.
  std::vector<std::vector<uint8_t>> levels;

  const std::vector<uint8_t>& level(uint32_t face, uint32_t index) const {
    return levels[size_t(face) * info.MipLevels + index];
  }
};

// Reads the description and, with `withPixels`, the levels. Any malformed
// or truncated file answers D3DXERR_INVALIDDATA.
HRESULT readImageFile(const uint8_t* data, size_t size, bool withPixels, ImageFile* out);

// The per-kind readers behind readImageFile.
HRESULT readDds(const uint8_t* data, size_t size, bool withPixels, ImageFile* out);
HRESULT readTga(const uint8_t* data, size_t size, bool withPixels, ImageFile* out);
HRESULT readPng(const uint8_t* data, size_t size, bool withPixels, ImageFile* out);
HRESULT readJpeg(const uint8_t* data, size_t size, bool withPixels, ImageFile* out);

// Side of level `index` of a chain whose top side is `top`.
inline uint32_t levelSide(uint32_t top, uint32_t index) {
  const uint32_t side = index >= 32 ? 0 : top >> index;
  return side ? side : 1;
}
// Levels of the full chain down to 1 x 1.
uint32_t fullChainLength(uint32_t width, uint32_t height);

}  // namespace d3dx
}  // namespace platform
