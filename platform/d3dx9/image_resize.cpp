// Point, linear and box scaling over ARGB texels.
#include "platform/d3dx9/image_resize.h"

#include <algorithm>
#include <cmath>

#include "platform/d3dx9/d3dx9_texture.h"

namespace platform {
namespace d3dx {

namespace {

uint32_t at(const Pixels& p, uint32_t x, uint32_t y) { return p.argb[size_t(y) * p.width + x]; }

Pixels blank(uint32_t width, uint32_t height) {
  Pixels out;
  out.width = width;
  out.height = height;
  out.argb.assign(size_t(width) * height, 0);
  return out;
}

Pixels none(const Pixels& s, uint32_t width, uint32_t height) {
  Pixels out = blank(width, height);
  for (uint32_t y = 0; y < std::min(height, s.height); ++y)
    for (uint32_t x = 0; x < std::min(width, s.width); ++x)
      out.argb[size_t(y) * width + x] = at(s, x, y);
  return out;
}

Pixels point(const Pixels& s, uint32_t width, uint32_t height) {
  Pixels out = blank(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t sy = uint32_t((uint64_t(y) * 2 + 1) * s.height / (uint64_t(height) * 2));
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t sx = uint32_t((uint64_t(x) * 2 + 1) * s.width / (uint64_t(width) * 2));
      out.argb[size_t(y) * width + x] = at(s, sx, sy);
    }
  }
  return out;
}

Pixels linear(const Pixels& s, uint32_t width, uint32_t height) {
  Pixels out = blank(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    const double fy = std::max(0.0, (y + 0.5) * s.height / height - 0.5);
    const uint32_t y0 = std::min(uint32_t(fy), s.height - 1), y1 = std::min(y0 + 1, s.height - 1);
    const double wy = fy - y0;
    for (uint32_t x = 0; x < width; ++x) {
      const double fx = std::max(0.0, (x + 0.5) * s.width / width - 0.5);
      const uint32_t x0 = std::min(uint32_t(fx), s.width - 1), x1 = std::min(x0 + 1, s.width - 1);
      const double wx = fx - x0;
      uint32_t texel = 0;
      for (int shift = 0; shift <= 24; shift += 8) {
        auto c = [&](uint32_t px, uint32_t py) { return double((at(s, px, py) >> shift) & 0xFF); };
        const double top = c(x0, y0) * (1 - wx) + c(x1, y0) * wx;
        const double bottom = c(x0, y1) * (1 - wx) + c(x1, y1) * wx;
        texel |= uint32_t(std::lround(top * (1 - wy) + bottom * wy)) << shift;
      }
      out.argb[size_t(y) * width + x] = texel;
    }
  }
  return out;
}

// Averages the source texels under each target texel; an axis that grows
// is interpolated instead.
Pixels box(const Pixels& s, uint32_t width, uint32_t height) {
  if (width > s.width || height > s.height) return linear(s, width, height);
  Pixels out = blank(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t y0 = uint32_t(uint64_t(y) * s.height / height);
    const uint32_t y1 = std::max(y0 + 1, uint32_t((uint64_t(y + 1) * s.height + height - 1) / height));
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t x0 = uint32_t(uint64_t(x) * s.width / width);
      const uint32_t x1 = std::max(x0 + 1, uint32_t((uint64_t(x + 1) * s.width + width - 1) / width));
      uint64_t sums[4] = {0, 0, 0, 0};
      for (uint32_t sy = y0; sy < y1; ++sy)
        for (uint32_t sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c) sums[c] += (at(s, sx, sy) >> (8 * c)) & 0xFF;
      const uint64_t count = uint64_t(y1 - y0) * (x1 - x0);
      uint32_t texel = 0;
      for (int c = 0; c < 4; ++c) texel |= uint32_t((sums[c] + count / 2) / count) << (8 * c);
      out.argb[size_t(y) * width + x] = texel;
    }
  }
  return out;
}

}  // namespace

bool knownFilter(uint32_t filter) {
  const uint32_t kind = filter & 0xFF;
  return kind >= D3DX_FILTER_NONE && kind <= D3DX_FILTER_BOX;
}

Pixels resizePixels(const Pixels& source, uint32_t width, uint32_t height, uint32_t filter) {
  if (source.width == width && source.height == height) return source;
  if (source.width == 0 || source.height == 0) return blank(width, height);
  switch (filter & 0xFF) {
    case D3DX_FILTER_NONE:
      return none(source, width, height);
    case D3DX_FILTER_POINT:
      return point(source, width, height);
    case D3DX_FILTER_LINEAR:
      return linear(source, width, height);
    default:
      return box(source, width, height);
  }
}

}  // namespace d3dx
}  // namespace platform
