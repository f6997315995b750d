// The content writer's DXT1 blocks and their 5:6:5 end colours.
#include "tools/contentgen/dxt1_block.h"

#include "platform/d3dx9/dxt_codec.h"

uint16_t toRgb565(const Rgba& colour) {
  // Rounded to the nearest step of each field.
  const uint32_t r = (uint32_t(colour.r) * 31 + 127) / 255;
  const uint32_t g = (uint32_t(colour.g) * 63 + 127) / 255;
  const uint32_t b = (uint32_t(colour.b) * 31 + 127) / 255;
  return uint16_t(r << 11 | g << 5 | b);
}

Rgba fromRgb565(uint16_t packed) {
  const uint32_t r = packed >> 11 & 31, g = packed >> 5 & 63, b = packed & 31;
  return Rgba{uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255};
}

// The blocks themselves come from the platform's codec, so the content
// writer and the texture loader agree on every byte.
void encodeDxt1Block(const Rgba pixels[16], uint8_t out[kDxt1BlockBytes]) {
  uint32_t texels[16];
  for (int i = 0; i < 16; ++i) {
    // Opaque blocks only: the content writer stores no alpha.
    texels[i] = 0xFF000000u | uint32_t(pixels[i].r) << 16 | uint32_t(pixels[i].g) << 8 |
                uint32_t(pixels[i].b);
  }
  platform::d3dx::encodeDxtBlock(platform::D3DFMT_DXT1, texels, out);
}

void decodeDxt1Block(const uint8_t block[kDxt1BlockBytes], Rgba pixels[16]) {
  uint32_t texels[16];
  platform::d3dx::decodeDxtBlock(platform::D3DFMT_DXT1, block, texels);
  for (int i = 0; i < 16; ++i) {
    pixels[i] = Rgba{uint8_t(texels[i] >> 16), uint8_t(texels[i] >> 8), uint8_t(texels[i]),
                     uint8_t(texels[i] >> 24)};
  }
}
