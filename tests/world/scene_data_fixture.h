// Bytes of scene data files and visibility blocks built field by field in
// the order of their record tables, for the golden and mutation tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

// Little-endian fields appended in order.
class LeBytes {
 public:
  LeBytes& u8(uint8_t v) {
    m_bytes += char(v);
    return *this;
  }
  LeBytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes += char((v >> (8 * i)) & 0xFF);
    return *this;
  }
  LeBytes& i32(int32_t v) { return u32(uint32_t(v)); }
  LeBytes& f32(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
  }
  // A text with a one-byte length, no terminator.
  LeBytes& text8(const std::string& v) {
    u8(uint8_t(v.size()));
    m_bytes += v;
    return *this;
  }
  // A name zero-filled to a 128-byte field.
  LeBytes& field128(const std::string& v) {
    std::string field = v.substr(0, 128);
    field.resize(128, '\0');
    m_bytes += field;
    return *this;
  }
  LeBytes& raw(const std::string& v) {
    m_bytes += v;
    return *this;
  }
  // Twelve floats: the axis rows, then the translation row.
  LeBytes& matrix(float sx, float sy, float sz, float tx, float ty, float tz) {
    f32(sx).f32(0).f32(0);
    f32(0).f32(sy).f32(0);
    f32(0).f32(0).f32(sz);
    return f32(tx).f32(ty).f32(tz);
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

  const std::string& str() const { return m_bytes; }
  size_t size() const { return m_bytes.size(); }

 private:
  std::string m_bytes;
};

// One area "hall" with one box, naming portal 0, excluding "statue" and
// hiding nothing; one portal "gate" into the hall from both sides (the
// sides carry [7] and []), linked to "door", carried 1 2 3, blocking
// portal 0.
inline std::string onePortalBlock() {
  LeBytes b;
  b.u32(1);
  b.text8("hall").u32(1).box(0, 1, -5, 4, 2, 6, 7.5f).list({0});
  b.u32(1).ref(-1, "statue").u32(0);
  b.u32(1);
  b.text8("gate").box(0, 1, 1, 1, 2, 0.25f, 2.25f);
  b.i32(0).list({7}).i32(0).list({});
  b.ref(3, "door").u32(1).u32(2).u32(3).list({}).list({0});
  return b.str();
}

// The empty block: no areas, no portals.
inline std::string emptyBlock() { return LeBytes().u32(0).u32(0).str(); }

// A model property block with no rules: magic, texture set, the four
// light rules, rule count.
inline LeBytes& emptyProperty(LeBytes& b, uint32_t textureSet) {
  return b.u32(0x983FFA05u).u32(textureSet).text8("").text8("day_set").text8("").text8("")
      .u32(0);
}

// A scene "yard" with one model record crate_1 (model "crate" at 2 0 -4,
// texture set 1, day rule "day_set"), one sprite screen_1 (sprite "screen"
// at 0 3 0) and the one-portal block; no lights, no volumes.
inline std::string yardSceneBytes() {
  LeBytes b;
  b.u32(0x9A70DE16u).text8("yard");
  b.u32(1).text8("crate_1").text8("crate").matrix(1, 1, 1, 2, 0, -4);
  emptyProperty(b, 1);
  b.u32(1).text8("screen_1").text8("screen").matrix(2, 2, 2, 0, 3, 0);
  b.u32(0).u32(0);
  b.raw(onePortalBlock());
  return b.str();
}
