// Little-endian fields appended by hand, for the expected bytes of format
// tests built from a record's field table.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/matrix34.h"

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
  // A text with a one-byte length, no terminator.
  LeBytes& text8(const std::string& v) {
    u8(uint8_t(v.size()));
    bytes += v;
    return *this;
  }
  // A name zero-filled to a 128-byte field.
  LeBytes& field128(const std::string& v) {
    std::string field = v.substr(0, 128);
    field.resize(128, '\0');
    bytes += field;
    return *this;
  }
  LeBytes& raw(const std::string& v) {
    bytes += v;
    return *this;
  }
  // Twelve floats: the axis rows, then the translation row.
  LeBytes& matrix(float sx, float sy, float sz, float tx, float ty, float tz) {
    f32(sx).f32(0).f32(0);
    f32(0).f32(sy).f32(0);
    f32(0).f32(0).f32(sz);
    return f32(tx).f32(ty).f32(tz);
  }
  // Three axis rows, then the translation.
  LeBytes& matrix(const Matrix34& m) {
    for (const Vector3& row : m.axes.row) f32(row.x).f32(row.y).f32(row.z);
    return f32(m.t.x).f32(m.t.y).f32(m.t.z);
  }
  // A box payload: unit-axis placement at (x, y, z), half sizes, then its
  // bounding sphere (placement and radius) as stored.
  LeBytes& box(float x, float y, float z, float hx, float hy, float hz, float radius) {
    matrix(1, 1, 1, x, y, z).f32(hx).f32(hy).f32(hz);
    return matrix(1, 1, 1, x, y, z).f32(radius);
  }
  // An object reference: i32 registry index and the 128-byte name.
  LeBytes& ref(int32_t index, const std::string& name) { return i32(index).field128(name); }
  // A list: u32 count and the i32 values.
  LeBytes& list(std::initializer_list<int32_t> values) {
    u32(uint32_t(values.size()));
    for (int32_t v : values) i32(v);
    return *this;
  }

  const std::string& str() const { return bytes; }
  size_t size() const { return bytes.size(); }

  std::string bytes;
};
