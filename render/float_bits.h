// A float's bit pattern as the render states hold it.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t floatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
