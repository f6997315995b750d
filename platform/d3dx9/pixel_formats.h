// Texel conversion between the texture formats D3DX reads and writes and
// 32-bit ARGB (0xAARRGGBB), the one working form of resizing and mip
// making. Block formats go through the DXT codec. Internal to platform/d3dx9.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace platform {
namespace d3dx {

// An ARGB image, rows top first.
struct Pixels {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> argb;
};

// True for the formats this module can both read and write.
bool convertibleFormat(D3DFORMAT format);
bool blockFormat(D3DFORMAT format);
bool formatHasAlpha(D3DFORMAT format);

// Bytes of one packed level of `format` (rows of texels or of 4 x 4 blocks,
// no padding); 0 for a format outside convertibleFormat.
size_t levelBytes(D3DFORMAT format, uint32_t width, uint32_t height);
// Bytes from one row (of blocks) to the next in a packed level.
size_t rowBytes(D3DFORMAT format, uint32_t width);
uint32_t rowCount(D3DFORMAT format, uint32_t height);

// Reads a packed level (at least levelBytes long) into ARGB.
Pixels decodeLevel(D3DFORMAT format, const uint8_t* data, uint32_t width, uint32_t height);
// Writes ARGB as one level of `format` with the given row pitch; `out` holds
// rowCount rows of `pitch` bytes.
void encodeLevel(D3DFORMAT format, const Pixels& pixels, uint8_t* out, size_t pitch);

}  // namespace d3dx
}  // namespace platform
