// Little-endian words of the hand-written save payloads of the object tests.
#pragma once

#include <cstdint>
#include <string>

inline std::string u16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
inline std::string u32(uint32_t v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                     char(v >> 24)};
}
