// DXT1 blocks: a 4x4 tile stored as two 5:6:5 end colours (u16 each) and
// sixteen 2-bit indices (u32, pixel 0 in the lowest bits, rows top down).
// When the first end colour is greater the palette is the two ends and the
// two colours a third and two thirds between them; otherwise it is the two
// ends, their midpoint and transparent black.
#pragma once

#include <cstdint>

#include "tools/contentgen/rgba_image.h"

constexpr int kDxt1BlockBytes = 8;

uint16_t toRgb565(const Rgba& colour);
// Widens by repeating the top bits, so 0x1F becomes 0xFF.
Rgba fromRgb565(uint16_t packed);

// Encodes 16 pixels (row by row) as one opaque block: the two pixels that lie
// farthest apart are the end colours, and each pixel takes the nearest of
// the four palette colours. Alpha is not stored.
void encodeDxt1Block(const Rgba pixels[16], uint8_t out[kDxt1BlockBytes]);
// Decodes one block into 16 pixels (row by row).
void decodeDxt1Block(const uint8_t block[kDxt1BlockBytes], Rgba pixels[16]);
