// Pattern fills and mip halving of the content writer's pictures.
#include "tools/contentgen/rgba_image.h"

namespace {

// The first colours of the six cube faces in file order (+X, -X, +Y, -Y,
// +Z, -Z).
const Rgba kFaceColours[6] = {
    {220, 40, 40, 255}, {40, 200, 200, 255}, {40, 200, 40, 255},
    {200, 40, 200, 255}, {40, 40, 220, 255}, {220, 200, 40, 255},
};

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
