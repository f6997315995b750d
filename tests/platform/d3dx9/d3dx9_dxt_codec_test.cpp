// DXT block decoding against blocks written by hand, and encoding round
// trips on texels each format can hold exactly.
#include <gtest/gtest.h>

#include <vector>

#include "platform/d3dx9/dxt_codec.h"

using namespace platform;
using platform::d3dx::decodeDxtBlock;
using platform::d3dx::encodeDxtBlock;

namespace {

std::vector<uint32_t> decode(D3DFORMAT format, const std::vector<uint8_t>& block) {
  uint32_t texels[16];
  decodeDxtBlock(format, block.data(), texels);
  return std::vector<uint32_t>(texels, texels + 16);
}

TEST(DxtCodec, Dxt1FourColourBlockDecodes) {
  // Red and blue endpoints (red above blue: four colours); the first row
  // uses indices 0, 1, 2, 3, the rest index 0.
  const auto t = decode(D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00});
  EXPECT_EQ(0xFFFF0000u, t[0]);
  EXPECT_EQ(0xFF0000FFu, t[1]);
  EXPECT_EQ(0xFFAA0055u, t[2]);  // two thirds red
  EXPECT_EQ(0xFF5500AAu, t[3]);  // one third red
  for (int i = 4; i < 16; ++i) EXPECT_EQ(0xFFFF0000u, t[i]) << i;
}

TEST(DxtCodec, Dxt1ThreeColourBlockHasTransparentBlack) {
  // Blue first, red second: the endpoints are not descending, so index 2 is
  // the midpoint and index 3 transparent black.
  const auto t = decode(D3DFMT_DXT1, {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00});
  EXPECT_EQ(0xFF0000FFu, t[0]);
  EXPECT_EQ(0xFFFF0000u, t[1]);
  EXPECT_EQ(0xFF7F007Fu, t[2]);
  EXPECT_EQ(0x00000000u, t[3]);
}

TEST(DxtCodec, Dxt5InterpolatedAlphaDecodes) {
  // Alpha endpoints 255 and 0 (eight values); texels 0..3 take indices 0, 1,
  // 2 and 7; white colour endpoints.
  const auto t = decode(D3DFMT_DXT5, {0xFF, 0x00, 0x88, 0x0E, 0x00, 0x00, 0x00, 0x00,  //
                                      0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(0xFFFFFFFFu, t[0]);
  EXPECT_EQ(0x00FFFFFFu, t[1]);
  EXPECT_EQ(0xDAFFFFFFu, t[2]);  // (6 * 255) / 7 = 218
  EXPECT_EQ(0x24FFFFFFu, t[3]);  // 255 / 7 = 36
  EXPECT_EQ(0xFFFFFFFFu, t[15]);
}

TEST(DxtCodec, Dxt3ExplicitAlphaDecodes) {
  // Four-bit alphas 0x0, 0xF, 0x8 for the first three texels, colour black.
  const auto t = decode(D3DFMT_DXT3, {0xF0, 0x08, 0, 0, 0, 0, 0, 0,  //
                                      0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(0x00000000u, t[0] & 0xFF000000u);
  EXPECT_EQ(0xFF000000u, t[1] & 0xFF000000u);
  EXPECT_EQ(0x88000000u, t[2] & 0xFF000000u);
}

TEST(DxtCodec, EncodedBlocksDecodeToTheSameTexels) {
  const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu, green = 0xFF00FF00u;
  struct Case {
    D3DFORMAT format;
    std::vector<uint32_t> texels;
  };
  std::vector<uint32_t> twoColours, withHole, alphas, nibbleAlphas;
  for (int i = 0; i < 16; ++i) {
    twoColours.push_back(i % 3 ? red : blue);
    withHole.push_back(i == 5 ? 0u : (i % 2 ? green : red));
    alphas.push_back((i % 2 ? 0xFF000000u : 0u) | 0x00FFFFFFu);
    nibbleAlphas.push_back((uint32_t(i) * 17) << 24 | 0x00FF0000u);
  }
  const Case cases[] = {
      {D3DFMT_DXT1, twoColours}, {D3DFMT_DXT1, withHole},   {D3DFMT_DXT3, twoColours},
      {D3DFMT_DXT3, nibbleAlphas}, {D3DFMT_DXT5, alphas}, {D3DFMT_DXT5, twoColours},
  };
  for (const Case& c : cases) {
    uint8_t block[16] = {};
    encodeDxtBlock(c.format, c.texels.data(), block);
    uint32_t back[16];
    decodeDxtBlock(c.format, block, back);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(c.texels[i], back[i]) << "format " << std::hex << c.format << " texel " << i;
    }
  }
}

TEST(DxtCodec, FlatBlockKeepsItsColourWithinRounding) {
  std::vector<uint32_t> flat(16, 0xFF336699u);
  uint8_t block[8];
  encodeDxtBlock(D3DFMT_DXT1, flat.data(), block);
  uint32_t back[16];
  decodeDxtBlock(D3DFMT_DXT1, block, back);
  for (int shift = 0; shift <= 16; shift += 8) {
    const int want = int((flat[0] >> shift) & 0xFF), got = int((back[7] >> shift) & 0xFF);
    EXPECT_LE(std::abs(want - got), 4) << shift;
  }
  EXPECT_EQ(0xFFu, back[7] >> 24);
}

}  // namespace
