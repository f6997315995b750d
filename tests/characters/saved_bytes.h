// Byte helpers of the character record tests: the stream helpers of
// test_streams.h, and a double appended as its eight stored bytes.
#pragma once

#include <cstring>
#include <string>

#include "tests/support/test_streams.h"

inline void appendF64(std::string& bytes, double v) {
  char raw[8];
  std::memcpy(raw, &v, 8);
  bytes.append(raw, 8);
}
