// An interface item's mask (one byte per texel over the item's rectangle)
// and the walk along it that finds where the opaque area ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ItemMask {
  // Keeps the texels only when there are width x height of them; otherwise
  // the mask becomes empty. False then.
  bool assign(int32_t w, int32_t h, std::vector<uint8_t> texels, uint8_t limit);
  bool empty() const { return width <= 0 || height <= 0; }
  uint8_t at(int32_t u, int32_t v) const { return values[size_t(v) * size_t(width) + size_t(u)]; }

  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> values;  // row by row, top row first
  // Texels above it are opaque.
  uint8_t threshold = 0;
};

// Maps the point into the mask of the item at (x, y, w, h) and walks along
// `axis` (0 horizontal, 1 vertical) one texel per `step` while the texels are
// opaque. At the first one that is not, `other` becomes its coordinate along
// the axis in interface units, and the answer is true. False when the point
// is not on the item, the walk leaves it, or the item or its mask has no
// size. `other` holds the coordinate across the axis on input.
bool findMaskEdge(const ItemMask& mask, float x, float y, float w, float h, int axis, int step,
                  float along, float& other);
