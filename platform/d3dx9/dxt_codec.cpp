// DXT block decoding and a range-fit encoder.
#include "platform/d3dx9/dxt_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace d3dx {

namespace {

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void write16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

uint32_t expand565(uint16_t c) {
  const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) |
         ((b << 3) | (b >> 2));
}

uint16_t pack565(uint32_t argb) {
  const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return uint16_t(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 |
                  ((b * 31 + 127) / 255));
}

uint32_t mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t total) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= ((ca * wa + cb * wb) / total) << shift;
  }
  return out;
}

// The four colours of a colour block; `threeColour` lets DXT1 use its
// transparent mode when the first endpoint is not above the second.
void palette(uint16_t c0, uint16_t c1, bool threeColour, uint32_t out[4]) {
  out[0] = expand565(c0);
  out[1] = expand565(c1);
  if (c0 > c1 || !threeColour) {
    out[2] = mix(out[0], out[1], 2, 1, 3);
    out[3] = mix(out[0], out[1], 1, 2, 3);
  } else {
    out[2] = mix(out[0], out[1], 1, 1, 2);
    out[3] = 0;
  }
}

void decodeColour(const uint8_t* block, bool threeColour, uint32_t texels[16]) {
  uint32_t colours[4];
  palette(read16(block), read16(block + 2), threeColour, colours);
  const uint32_t bits = uint32_t(block[4]) | uint32_t(block[5]) << 8 |
                        uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
  for (int i = 0; i < 16; ++i) texels[i] = colours[(bits >> (2 * i)) & 3];
}

int distance(uint32_t a, uint32_t b) {
  int sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    sum += d * d;
  }
  return sum;
}

void encodeColour(const uint32_t texels[16], bool allowTransparent, uint8_t* block) {
  bool transparent[16];
  bool anyTransparent = false;
  for (int i = 0; i < 16; ++i) {
    transparent[i] = allowTransparent && (texels[i] >> 24) < 128;
    anyTransparent |= transparent[i];
  }
  // Endpoints: the two opaque texels farthest apart, which keeps blocks of
  // two colours exact.
  uint32_t hi = 0, lo = 0;
  int widest = -1;
  for (int i = 0; i < 16; ++i) {
    if (transparent[i]) continue;
    for (int j = i; j < 16; ++j) {
      if (transparent[j]) continue;
      const int d = distance(texels[i], texels[j]);
      if (d > widest) {
        widest = d;
        hi = texels[i];
        lo = texels[j];
      }
    }
  }
  uint16_t c0 = pack565(hi), c1 = pack565(lo);
  // Four-colour mode needs c0 > c1, the transparent mode c0 <= c1.
  if (anyTransparent ? c0 > c1 : c0 < c1) std::swap(c0, c1);
  uint32_t colours[4];
  palette(c0, c1, anyTransparent, colours);
  uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    uint32_t index = 0;
    if (transparent[i]) {
      index = 3;
    } else if (c0 != c1 || anyTransparent) {
      const int choices = anyTransparent ? 3 : 4;
      int best = distance(texels[i], colours[0]);
      for (int k = 1; k < choices; ++k) {
        const int d = distance(texels[i], colours[k]);
        if (d < best) {
          best = d;
          index = uint32_t(k);
        }
      }
    }
    bits |= index << (2 * i);
  }
  write16(block, c0);
  write16(block + 2, c1);
  for (int k = 0; k < 4; ++k) block[4 + k] = uint8_t(bits >> (8 * k));
}

void alphaPalette(uint8_t a0, uint8_t a1, uint32_t out[8]) {
  out[0] = a0;
  out[1] = a1;
  if (a0 > a1) {
    for (uint32_t i = 1; i < 7; ++i) out[1 + i] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (uint32_t i = 1; i < 5; ++i) out[1 + i] = ((5 - i) * a0 + i * a1) / 5;
    out[6] = 0;
    out[7] = 255;
  }
}

bool explicitAlpha(D3DFORMAT format) { return format == D3DFMT_DXT2 || format == D3DFMT_DXT3; }

}  // namespace

uint32_t dxtBlockBytes(D3DFORMAT format) { return format == D3DFMT_DXT1 ? 8 : 16; }

void decodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint32_t texels[16]) {
  if (format == D3DFMT_DXT1) {
    decodeColour(block, true, texels);
    return;
  }
  decodeColour(block + 8, false, texels);
  uint32_t alpha[16];
  if (explicitAlpha(format)) {
    for (int i = 0; i < 16; ++i) {
      const uint32_t nibble = (block[i / 2] >> (4 * (i % 2))) & 0xF;
      alpha[i] = nibble * 17;
    }
  } else {
    uint32_t values[8];
    alphaPalette(block[0], block[1], values);
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k) bits |= uint64_t(block[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i) alpha[i] = values[(bits >> (3 * i)) & 7];
  }
  for (int i = 0; i < 16; ++i) texels[i] = (texels[i] & 0xFFFFFFu) | (alpha[i] << 24);
}

void encodeDxtBlock(D3DFORMAT format, const uint32_t texels[16], uint8_t* block) {
  if (format == D3DFMT_DXT1) {
    encodeColour(texels, true, block);
    return;
  }
  encodeColour(texels, false, block + 8);
  if (explicitAlpha(format)) {
    std::memset(block, 0, 8);
    for (int i = 0; i < 16; ++i) {
      const uint32_t nibble = ((texels[i] >> 24) * 15 + 127) / 255;
      block[i / 2] |= uint8_t(nibble << (4 * (i % 2)));
    }
    return;
  }
  uint8_t a0 = 0, a1 = 255;
  for (int i = 0; i < 16; ++i) {
    a0 = std::max(a0, uint8_t(texels[i] >> 24));
    a1 = std::min(a1, uint8_t(texels[i] >> 24));
  }
  uint32_t values[8];
  alphaPalette(a0, a1, values);
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    const int a = int(texels[i] >> 24);
    uint64_t index = 0;
    int best = 256;
    for (int k = 0; k < 8; ++k) {
      const int d = std::abs(a - int(values[k]));
      if (d < best) {
        best = d;
        index = uint64_t(k);
      }
    }
    bits |= index << (3 * i);
  }
  block[0] = a0;
  block[1] = a1;
  for (int k = 0; k < 6; ++k) block[2 + k] = uint8_t(bits >> (8 * k));
}

}  // namespace d3dx
}  // namespace platform
