// Little-endian fields appended by hand, for the expected bytes of format
// tests built from a record's field table.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

struct LeBytes {
  LeBytes& u8(uint8_t v) {
    bytes += char(v);
    return *this;
  }
  LeBytes& u16(uint16_t v) { return u8(uint8_t(v & 0xFF)).u8(uint8_t(v >> 8)); }
  LeBytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += char((v >> (8 * i)) & 0xFF);
    return *this;
  }
  LeBytes& i32(int32_t v) { return u32(uint32_t(v)); }
  LeBytes& f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
  }
  LeBytes& f64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) bytes += char((bits >> (8 * i)) & 0xFF);
    return *this;
  }
  // `n` copies of the float.
  LeBytes& floats(float v, int n) {
    for (int i = 0; i < n; ++i) f32(v);
    return *this;
  }
  // A u16 byte count and the bytes.
  LeBytes& text(const std::string& t) {
    u16(uint16_t(t.size()));
    bytes += t;
    return *this;
  }
  std::string bytes;
};
