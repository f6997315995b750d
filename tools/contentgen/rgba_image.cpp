// Pattern fills and mip halving of the content writer's pictures.
#include "tools/contentgen/rgba_image.h"

#include <algorithm>
#include <cmath>

namespace {

// The first colours of the six cube faces in file order (+X, -X, +Y, -Y,
// +Z, -Z).
const Rgba kFaceColours[6] = {
    {220, 40, 40, 255}, {40, 200, 200, 255}, {40, 200, 40, 255},
    {200, 40, 200, 255}, {40, 40, 220, 255}, {220, 200, 40, 255},
};

// The share of the second colour along a wave, in 1/1024 steps: integers
// keep the files the same on every host.
uint32_t waveShare(uint32_t x, uint32_t width) {
  const double angle = 6.283185307179586 * double(x) / double(width);
  return uint32_t(std::lround((1.0 - std::cos(angle)) * 512.0));
}

uint8_t scaled(uint8_t value, double factor) {
  const double f = factor < 0.0 ? 0.0 : factor > 1.0 ? 1.0 : factor;
  return uint8_t(std::lround(double(value) * f));
}

uint8_t mix(uint8_t from, uint8_t to, uint32_t step, uint32_t steps) {
  // Integer rounding keeps the files the same on every host.
  return uint8_t((uint32_t(from) * (steps - step) + uint32_t(to) * step + steps / 2) / steps);
}

// A well-mixed 32-bit hash of a position (no state, the same on every host).
uint32_t positionHash(uint32_t x, uint32_t y, uint32_t salt) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ salt * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return h;
}

// `c` scaled by num / 4, per colour channel (alpha kept).
Rgba shaded(const Rgba& c, uint32_t num) {
  return Rgba{uint8_t(c.r * num / 4), uint8_t(c.g * num / 4), uint8_t(c.b * num / 4), c.a};
}

Rgba plankPixel(const PatternSpec& spec, const Rgba& first, uint32_t x, uint32_t y,
                uint32_t cell) {
  const uint32_t board = y / cell, row = y % cell;
  const Rgba& base = (board & 1) == 0 ? first : spec.second;
  if (row == cell - 1) return shaded(base, 2);
  // Two grain lines per board, each wandering a row up or down every few
  // pixels along it; boards are offset from each other.
  const uint32_t along = x + board * 23u;
  for (uint32_t line = 0; line < 2 && cell > 3; ++line) {
    const uint32_t home = 1 + (line * (cell - 2)) / 2 + (positionHash(board, line, 7) % 2);
    const uint32_t wander = positionHash(along / 5, board * 2 + line, 11) % 3;
    const uint32_t at = home + wander > 0 ? home + wander - 1 : 0;
    if (row == at && positionHash(along, board * 2 + line, 13) % 8 != 0) return shaded(base, 3);
  }
  return base;
}

Rgba stonePixel(const PatternSpec& spec, const Rgba& first, uint32_t x, uint32_t y,
                uint32_t cell) {
  // The patch: its own weight of the second colour, 0..255.
  const uint32_t patch = positionHash(x / cell, y / cell, 3) % 256;
  // The grain: -24..24 on that weight.
  const int grain = int(positionHash(x, y, 5) % 49) - 24;
  const int weight = std::max(0, std::min(255, int(patch) + grain));
  auto channel = [weight](uint8_t a, uint8_t b) {
    return uint8_t((uint32_t(a) * uint32_t(255 - weight) + uint32_t(b) * uint32_t(weight) + 127) /
                   255);
  };
  Rgba p{channel(first.r, spec.second.r), channel(first.g, spec.second.g),
         channel(first.b, spec.second.b), channel(first.a, spec.second.a)};
  // The joints between patches, a little darker.
  if (cell > 2 && (x % cell == 0 || y % cell == 0)) {
    p = Rgba{uint8_t(p.r * 7 / 8), uint8_t(p.g * 7 / 8), uint8_t(p.b * 7 / 8), p.a};
  }
  return p;
}

}  // namespace

RgbaImage makePattern(const PatternSpec& spec, uint32_t width, uint32_t height, int face) {
  RgbaImage image(width, height);
  Rgba first = face >= 0 && face < 6 ? kFaceColours[face] : spec.first;
  const uint32_t cell = spec.cell == 0 ? 1 : spec.cell;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      Rgba& p = image.at(x, y);
      if (spec.kind == PatternKind::Checker) {
        p = ((x / cell + y / cell) & 1) == 0 ? first : spec.second;
      } else if (spec.kind == PatternKind::Wave) {
        const uint32_t share = waveShare(x, width);
        p.r = mix(first.r, spec.second.r, share, 1024);
        p.g = mix(first.g, spec.second.g, share, 1024);
        p.b = mix(first.b, spec.second.b, share, 1024);
        p.a = mix(first.a, spec.second.a, share, 1024);
      } else if (spec.kind == PatternKind::Planks) {
        p = plankPixel(spec, first, x, y, cell);
      } else if (spec.kind == PatternKind::Stone) {
        p = stonePixel(spec, first, x, y, cell);
      } else {
        const uint32_t steps = width > 1 ? width - 1 : 1;
        p.r = mix(first.r, spec.second.r, x, steps);
        p.g = mix(first.g, spec.second.g, x, steps);
        p.b = mix(first.b, spec.second.b, x, steps);
        p.a = mix(first.a, spec.second.a, x, steps);
      }
    }
  }
  return image;
}

RgbaImage halveImage(const RgbaImage& image) {
  const uint32_t w = image.width > 1 ? image.width / 2 : 1;
  const uint32_t h = image.height > 1 ? image.height / 2 : 1;
  const uint32_t sx = image.width > 1 ? 2 : 1;
  const uint32_t sy = image.height > 1 ? 2 : 1;
  const uint32_t n = sx * sy;
  RgbaImage out(w, h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t r = 0, g = 0, b = 0, a = 0;
      for (uint32_t dy = 0; dy < sy; ++dy) {
        for (uint32_t dx = 0; dx < sx; ++dx) {
          const Rgba& p = image.at(x * sx + dx, y * sy + dy);
          r += p.r;
          g += p.g;
          b += p.b;
          a += p.a;
        }
      }
      out.at(x, y) = Rgba{uint8_t((r + n / 2) / n), uint8_t((g + n / 2) / n),
                          uint8_t((b + n / 2) / n), uint8_t((a + n / 2) / n)};
    }
  }
  return out;
}

void shapeAlphaAsStreaks(RgbaImage& image, uint32_t cell) {
  const uint32_t frame = cell == 0 || cell > image.width ? image.width : cell;
  for (uint32_t y = 0; y < image.height; ++y) {
    // Pixel centres from 0 to 1 down the picture: a half sine along it.
    const double along = std::sin(3.141592653589793 * (double(y) + 0.5) / double(image.height));
    for (uint32_t x = 0; x < image.width; ++x) {
      const double offset = std::fabs(double(x % frame) + 0.5 - double(frame) * 0.5);
      const double across = 1.0 - offset / (double(frame) * 0.5);
      Rgba& p = image.at(x, y);
      p.a = scaled(p.a, across * across * along);
    }
  }
}

void shapeAlphaAsRing(RgbaImage& image) {
  const double cx = double(image.width) * 0.5, cy = double(image.height) * 0.5;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const double dx = (double(x) + 0.5 - cx) / cx, dy = (double(y) + 0.5 - cy) / cy;
      const double r = std::sqrt(dx * dx + dy * dy);
      Rgba& p = image.at(x, y);
      p.a = scaled(p.a, 1.0 - std::fabs(r - 0.65) / 0.25);
    }
  }
}
