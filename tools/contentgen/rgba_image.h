// The generated pictures that the content writer stores: 8-bit RGBA pixels
// row by row from the top, the patterns that fill them and the box filter
// that makes each smaller mip level from the one above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;
};

inline bool operator==(const Rgba& x, const Rgba& y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Rgba> pixels;  // width * height

  RgbaImage() = default;
  RgbaImage(uint32_t w, uint32_t h) : width(w), height(h), pixels(size_t(w) * h) {}
  Rgba& at(uint32_t x, uint32_t y) { return pixels[size_t(y) * width + x]; }
  const Rgba& at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
  // Edge pixels repeat outside the image (blocks that overhang it).
  const Rgba& clamped(uint32_t x, uint32_t y) const {
    return at(x < width ? x : width - 1, y < height ? y : height - 1);
  }
};

enum class PatternKind { Checker, Gradient, Wave, Planks, Stone };

struct PatternSpec {
  PatternKind kind = PatternKind::Checker;
  uint32_t cell = 8;  // checker square side in pixels, at least 1
  Rgba first{255, 255, 255, 255};
  Rgba second{64, 64, 64, 255};
};

// Fills a width x height picture. A checker alternates the two colours in
// squares of `cell` pixels starting with the first at the top left; a
// gradient runs from the first colour at the left edge to the second at the
// right edge; a wave runs from the first colour at the left edge to the
// second at the middle and back along half a cosine each way, so that its
// copies side by side (a texture that wraps) meet without a seam. Planks
// are boards `cell` pixels high running across the picture, alternately of the first and the second colour, each board's
// last row a seam at half its colour and its grain (wavy lines along the
// board) at three quarters of it. Stone is a cobbled ground: patches about
// `cell` pixels across, each of its own mix of the two colours, with a
// grain of single pixels a little lighter or darker. Both are made from
// the pixel position alone, so the same request gives the same bytes.
// `face` 0..5 marks a cube face: its first colour is replaced
// by a colour of its own so that the six faces tell apart; -1 for a plain
// picture.
RgbaImage makePattern(const PatternSpec& spec, uint32_t width, uint32_t height, int face = -1);

// Alpha shapes that multiply a picture's alpha, 0 at the picture's edges:
// streaks are one thin vertical streak in each frame `cell` pixels wide,
// strongest on the frame's middle column and tapering to nothing at the
// top and the bottom (falling drops, frames side by side); a ring is a
// soft circle of 0.4 to 0.9 of the half size around the centre, empty
// inside and outside (a splash's ripple).
void shapeAlphaAsStreaks(RgbaImage& image, uint32_t cell);
void shapeAlphaAsRing(RgbaImage& image);

// The next mip level: half the size (at least 1), each pixel the rounded
// mean of the 2x2 pixels above it (1x2 or 2x1 where a side is already 1).
RgbaImage halveImage(const RgbaImage& image);
