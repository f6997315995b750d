// Saved-game stream helper of the animation stream tests: a memory stream
// given exactly some bytes to read back.
#pragma once

#include <cstdint>
#include <string>

#include "core/memory_stream.h"

// Replaces whatever the stream holds with `bytes`.
inline void assignBytes(MemoryStream& s, const std::string& bytes) {
  s.assign(bytes.data(), int32_t(bytes.size()));
}
