// Script numbers (Lua doubles) narrowed for the engine's float and packed
// integer arguments. A plain conversion of a value out of range is undefined,
// and script arguments are anybody's numbers.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// The nearest float; beyond the float range the infinity of that sign, and
// not a number stays so.
inline float scriptFloat(double value) {
  const double largest = double(std::numeric_limits<float>::max());
  if (value > largest) return std::numeric_limits<float>::infinity();
  if (value < -largest) return -std::numeric_limits<float>::infinity();
  return float(value);
}

// The integer part modulo 2^32, so that 0xAARRGGBB and its signed form -1
// alike give 0xFFFFFFFF; 0 for a value that is not finite.
inline uint32_t scriptPacked32(double value) {
  if (!std::isfinite(value)) return 0;
  double wrapped = std::fmod(std::trunc(value), 4294967296.0);
  if (wrapped < 0.0) wrapped += 4294967296.0;
  return uint32_t(wrapped);
}
