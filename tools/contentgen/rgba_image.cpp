// Pattern fills and mip halving of the content writer's pictures.
#include "tools/contentgen/rgba_image.h"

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
