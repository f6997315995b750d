// The mask walk of interface items, used by the pointer's limit items.
#include "ui/item_mask.h"

#include <cmath>
#include <utility>

// The threshold is stored even when the texels are refused. Both sizes are checked as positive
// before they are widened to size_t, so the product is not computed in 32-bit int and a negative
// size cannot wrap round.
bool ItemMask::assign(int32_t w, int32_t h, std::vector<uint8_t> texels, uint8_t limit) {
  threshold = limit;
  if (w <= 0 || h <= 0 || texels.size() != size_t(w) * size_t(h)) {
    width = height = 0;
    values.clear();
    return false;
  }
  width = w;
  height = h;
  values = std::move(texels);
  return true;
}

bool findMaskEdge(const ItemMask& mask, float x, float y, float w, float h, int axis, int step,
                  float along, float& other) {
  // Written as negated comparisons so that a NaN size is refused too.
  if (!(w > 0.0f) || !(h > 0.0f) || mask.empty() || (step != 1 && step != -1)) return false;
  const float px = axis == 0 ? along : other;
  const float py = axis == 0 ? other : along;
  // A NaN would pass all the range comparisons below and reach the integer conversion, which is
  // undefined for it.
  if (!std::isfinite(px) || !std::isfinite(py)) return false;
  const float texelW = w / float(mask.width);
  const float texelH = h / float(mask.height);
  // Texel indices as doubles first: a point far off the item must not
  // overflow the conversion.
  const double fu = std::floor(double(px - x) / texelW);
  const double fv = std::floor(double(py - y) / texelH);
  if (fu < 0.0 || fv < 0.0 || fu >= mask.width || fv >= mask.height) return false;
  int32_t u = int32_t(fu);
  int32_t v = int32_t(fv);
  // Refers to either u or v, so one loop serves both axes while the other index stays fixed.
  int32_t& walker = axis == 0 ? u : v;
  const int32_t end = axis == 0 ? mask.width : mask.height;
  for (; walker >= 0 && walker < end; walker += step) {
    if (mask.at(u, v) > mask.threshold) continue;
    // Replaces the input across the axis with the texel's starting edge along it. With x = 100, w
    // = 64 and 32 texels, a texel is 2 wide: along = 105 starts at u = 2, and a walk that stops at
    // u = 10 gives 120.
    other = axis == 0 ? x + float(u) * texelW : y + float(v) * texelH;
    return true;
  }
  return false;
}
