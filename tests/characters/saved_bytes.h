// Byte helpers of the character record tests: every byte a memory stream
// holds, and a double appended as its eight stored bytes.
#pragma once

#include <cstring>
#include <string>

#include "core/memory_stream.h"

inline std::string bytesOfStream(MemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.size()));
}

inline void appendF64(std::string& bytes, double v) {
  char raw[8];
  std::memcpy(raw, &v, 8);
  bytes.append(raw, 8);
}
