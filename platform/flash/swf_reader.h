// A bounded reader over one range of a movie's bytes (a tag, a record): byte
// fields little-endian, bit fields most significant bit first as the movie
// format packs them. Reading past the range sets a sticky failure; every
// later read gives 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/flash/gameswf.h"

namespace gameswf {

class swf_reader {
 public:
  // Positions are offsets into `data`; the reader covers [begin, end).
  swf_reader(const uint8_t* data, size_t begin, size_t end)
      : m_data(data), m_pos(begin), m_end(end) {}

  explicit operator bool() const { return m_ok; }
  bool ok() const { return m_ok; }
  void fail() {
    m_ok = false;
    m_pos = m_end;
  }
  size_t position() const { return m_pos; }
  size_t end() const { return m_end; }
  size_t remaining() const { return m_end - m_pos; }
  const uint8_t* data() const { return m_data; }

  uint8_t u8() {
    align();
    if (!need(1)) return 0;
    return m_data[m_pos++];
  }
  uint16_t u16() {
    align();
    if (!need(2)) return 0;
    const uint16_t v = uint16_t(m_data[m_pos] | (m_data[m_pos + 1] << 8));
    m_pos += 2;
    return v;
  }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | (uint32_t(u16()) << 16);
  }
  float f32() {
    const uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  // The action format's double: the high 32-bit word first, each word
  // little-endian.
  double f64_swapped() {
    const uint64_t hi = u32();
    const uint64_t bits = (hi << 32) | u32();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  // A zero-terminated text of at most max_chars characters before the end
  // of the range; longer or unterminated text fails.
  std::string cstring(size_t max_chars = 65535) {
    align();
    std::string s;
    while (m_ok) {
      if (!need(1)) break;
      const char c = char(m_data[m_pos++]);
      if (c == '\0') return s;
      if (s.size() >= max_chars) {
        fail();
        break;
      }
      s.push_back(c);
    }
    return std::string();
  }
  void skip(size_t count) {
    align();
    if (need(count)) m_pos += count;
  }

  uint32_t ub(int bits) {
    if (bits < 0 || bits > 32) {
      fail();
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) {
      if (m_bit_count == 0) {
        if (!need(1)) return 0;
        m_bit_buffer = m_data[m_pos++];
        m_bit_count = 8;
      }
      --m_bit_count;
      v = (v << 1) | ((m_bit_buffer >> m_bit_count) & 1u);
    }
    return v;
  }
  int32_t sb(int bits) {
    const uint32_t v = ub(bits);
    if (bits <= 0 || bits >= 32) return int32_t(v);
    const uint32_t sign = 1u << (bits - 1);
    return int32_t((v ^ sign) - sign);
  }
  // 16.16 fixed point.
  float fb(int bits) { return float(sb(bits)) / 65536.0f; }
  void align() { m_bit_count = 0; }

  // A reader over the next `count` bytes; this one moves past them.
  swf_reader sub(size_t count) {
    align();
    if (!need(count)) return swf_reader(m_data, m_end, m_end, false);
    swf_reader r(m_data, m_pos, m_pos + count);
    m_pos += count;
    return r;
  }

  // The standard records.
  rect read_rect() {
    align();
    const int bits = int(ub(5));
    rect r;
    r.m_x_min = float(sb(bits));
    r.m_x_max = float(sb(bits));
    r.m_y_min = float(sb(bits));
    r.m_y_max = float(sb(bits));
    align();
    return r;
  }
  matrix read_matrix() {
    align();
    matrix m;
    if (ub(1)) {
      const int bits = int(ub(5));
      m.m_[0][0] = fb(bits);
      m.m_[1][1] = fb(bits);
    }
    if (ub(1)) {
      const int bits = int(ub(5));
      m.m_[1][0] = fb(bits);
      m.m_[0][1] = fb(bits);
    }
    const int bits = int(ub(5));
    m.m_[0][2] = float(sb(bits));
    m.m_[1][2] = float(sb(bits));
    align();
    return m;
  }
  // CXFORM (with_alpha false: red, green and blue terms only) or
  // CXFORMWITHALPHA; multiply terms are 8.8 fixed point.
  cxform read_cxform(bool with_alpha) {
    align();
    cxform cx;
    const bool has_add = ub(1) != 0;
    const bool has_mult = ub(1) != 0;
    const int bits = int(ub(4));
    const int channels = with_alpha ? 4 : 3;
    if (has_mult)
      for (int i = 0; i < channels; ++i) cx.m_[i][0] = float(sb(bits)) / 256.0f;
    if (has_add)
      for (int i = 0; i < channels; ++i) cx.m_[i][1] = float(sb(bits));
    align();
    return cx;
  }
  rgba read_rgb() {
    const uint8_t r = u8(), g = u8(), b = u8();
    return rgba(r, g, b, 255);
  }
  rgba read_rgba() {
    const uint8_t r = u8(), g = u8(), b = u8(), a = u8();
    return rgba(r, g, b, a);
  }

 private:
  swf_reader(const uint8_t* data, size_t begin, size_t end, bool ok)
      : m_data(data), m_pos(begin), m_end(end), m_ok(ok) {}
  bool need(size_t count) {
    if (!m_ok || count > m_end - m_pos) {
      fail();
      return false;
    }
    return true;
  }

  const uint8_t* m_data;
  size_t m_pos;
  size_t m_end;
  bool m_ok = true;
  uint32_t m_bit_buffer = 0;
  int m_bit_count = 0;
};

}  // namespace gameswf
