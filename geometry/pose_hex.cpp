// The pose text form's hexadecimal codec.
#include "geometry/pose_hex.h"

#include <cstdint>
#include <cstring>

#include "core/text_convert.h"

std::string encodePoseHex(const void* bytes, size_t count) { return bytesToHex(bytes, count); }

bool decodePoseHex(const char* text, void* bytes, size_t count) {
  if (!text) return false;
  const size_t length = std::strlen(text);
  // Integer halving tolerates an odd trailing character: five characters still match a count of 2,
  // and the fifth is ignored.
  if (length / 2 != count) return false;
  auto nibble = [](char c) -> uint8_t {
    if (c >= '0' && c <= '9') return uint8_t(c - '0');
    if (c >= 'A' && c <= 'F') return uint8_t(c - 'A' + 10);
    return 0;
  };
  auto* out = static_cast<uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) {
    // The high nibble comes first: "3F" gives 3 << 4 | 15, which is 63.
    out[i] = uint8_t(nibble(text[2 * i]) << 4 | nibble(text[2 * i + 1]));
  }
  return true;
}
