// Values the render tests compare with: the bit pattern of a float as the
// device states hold it, and a matrix whose floats count up from a first one.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/d3d9/d3d9_resource_types.h"

inline uint32_t bitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

inline platform::D3DMATRIX matrixOf(float first) {
  platform::D3DMATRIX m;
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = first + float(i);
  return m;
}
