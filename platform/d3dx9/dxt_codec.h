// The block-compressed texture formats DXT1 to DXT5: decoding one 4 x 4
// block to ARGB and a small encoder (endpoints from the block's colour
// range, nearest-palette indices) so bytes written match the format.
// DXT2 and DXT4 are read and written as DXT3 and DXT5 (no premultiplying).
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace platform {
namespace d3dx {

// Bytes of one block: 8 for DXT1, 16 for the others.
uint32_t dxtBlockBytes(D3DFORMAT format);

// Writes the 16 texels of a block, rows top first, as 0xAARRGGBB.
void decodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint32_t texels[16]);
// Encodes 16 texels. DXT1 takes its transparent mode when a texel's alpha
// is below 128.
void encodeDxtBlock(D3DFORMAT format, const uint32_t texels[16], uint8_t* block);

}  // namespace d3dx
}  // namespace platform
