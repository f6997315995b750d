// The content writer's DXT1 block encoder and the decoder its tests check
// it against.
#include "tools/contentgen/dxt1_block.h"

namespace {

int distance2(const Rgba& x, const Rgba& y) {
  const int dr = int(x.r) - y.r, dg = int(x.g) - y.g, db = int(x.b) - y.b;
  return dr * dr + dg * dg + db * db;
}

uint8_t third(uint8_t heavy, uint8_t light) { return uint8_t((2 * heavy + light) / 3); }

// The four colours a block's indices choose from.
void palette(uint16_t c0, uint16_t c1, Rgba out[4]) {
  out[0] = fromRgb565(c0);
  out[1] = fromRgb565(c1);
  if (c0 > c1) {
    out[2] = Rgba{third(out[0].r, out[1].r), third(out[0].g, out[1].g), third(out[0].b, out[1].b), 255};
    out[3] = Rgba{third(out[1].r, out[0].r), third(out[1].g, out[0].g), third(out[1].b, out[0].b), 255};
  } else {
    out[2] = Rgba{uint8_t((out[0].r + out[1].r) / 2), uint8_t((out[0].g + out[1].g) / 2),
                  uint8_t((out[0].b + out[1].b) / 2), 255};
    out[3] = Rgba{0, 0, 0, 0};
  }
}

void putU16(uint8_t* out, uint16_t v) {
  out[0] = uint8_t(v);
  out[1] = uint8_t(v >> 8);
}

}  // namespace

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

void encodeDxt1Block(const Rgba pixels[16], uint8_t out[kDxt1BlockBytes]) {
  int first = 0, second = 0, widest = -1;
  for (int i = 0; i < 16; ++i) {
    for (int j = i + 1; j < 16; ++j) {
      const int d = distance2(pixels[i], pixels[j]);
      if (d > widest) {
        widest = d;
        first = i;
        second = j;
      }
    }
  }
  uint16_t c0 = toRgb565(pixels[first]);
  uint16_t c1 = toRgb565(pixels[second]);
  // The four-colour palette needs the greater end first.
  if (c0 < c1) {
    const uint16_t t = c0;
    c0 = c1;
    c1 = t;
  }
  uint32_t indices = 0;
  if (c0 != c1) {
    Rgba colours[4];
    palette(c0, c1, colours);
    for (int i = 0; i < 16; ++i) {
      uint32_t best = 0;
      int bestDistance = distance2(pixels[i], colours[0]);
      for (uint32_t k = 1; k < 4; ++k) {
        const int d = distance2(pixels[i], colours[k]);
        if (d < bestDistance) {
          bestDistance = d;
          best = k;
        }
      }
      indices |= best << (2 * i);
    }
  }
  putU16(out, c0);
  putU16(out + 2, c1);
  for (int k = 0; k < 4; ++k) out[4 + k] = uint8_t(indices >> (8 * k));
}

void decodeDxt1Block(const uint8_t block[kDxt1BlockBytes], Rgba pixels[16]) {
  const uint16_t c0 = uint16_t(block[0] | block[1] << 8);
  const uint16_t c1 = uint16_t(block[2] | block[3] << 8);
  const uint32_t indices = uint32_t(block[4]) | uint32_t(block[5]) << 8 |
                           uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
  Rgba colours[4];
  palette(c0, c1, colours);
  for (int i = 0; i < 16; ++i) pixels[i] = colours[indices >> (2 * i) & 3];
}
