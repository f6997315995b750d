// The kit's value types: the 2x3 matrix, the colour transform and the file
// objects (the opener's callback file and the in-memory file).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/flash/gameswf.h"

namespace gameswf {

void matrix::set_identity() { *this = matrix(); }

void matrix::concatenate(const matrix& m) {
  // Everything read before anything is written (m may be this matrix),
  // and each result stored as it is made: a copy of a whole temporary
  // would read it back before its stores are done.
  const float a00 = m_[0][0], a01 = m_[0][1], a02 = m_[0][2];
  const float a10 = m_[1][0], a11 = m_[1][1], a12 = m_[1][2];
  const float b00 = m.m_[0][0], b01 = m.m_[0][1], b02 = m.m_[0][2];
  const float b10 = m.m_[1][0], b11 = m.m_[1][1], b12 = m.m_[1][2];
  m_[0][0] = a00 * b00 + a01 * b10;
  m_[0][1] = a00 * b01 + a01 * b11;
  m_[0][2] = a00 * b02 + a01 * b12 + a02;
  m_[1][0] = a10 * b00 + a11 * b10;
  m_[1][1] = a10 * b01 + a11 * b11;
  m_[1][2] = a10 * b02 + a11 * b12 + a12;
}

point matrix::transform(const point& p) const {
  point r;
  r.m_x = m_[0][0] * p.m_x + m_[0][1] * p.m_y + m_[0][2];
  r.m_y = m_[1][0] * p.m_x + m_[1][1] * p.m_y + m_[1][2];
  return r;
}

matrix matrix::inverse() const {
  const float det = m_[0][0] * m_[1][1] - m_[0][1] * m_[1][0];
  matrix r;
  if (det == 0.0f || !std::isfinite(det)) return r;
  // Worked out in locals and stored once each (see concatenate).
  const float inv = 1.0f / det;
  const float a = m_[1][1] * inv;
  const float b = -m_[0][1] * inv;
  const float c = -m_[1][0] * inv;
  const float d = m_[0][0] * inv;
  r.m_[0][0] = a;
  r.m_[0][1] = b;
  r.m_[1][0] = c;
  r.m_[1][1] = d;
  r.m_[0][2] = -(a * m_[0][2] + b * m_[1][2]);
  r.m_[1][2] = -(c * m_[0][2] + d * m_[1][2]);
  return r;
}

void cxform::concatenate(const cxform& c) {
  for (int i = 0; i < 4; ++i) {
    m_[i][1] += m_[i][0] * c.m_[i][1];
    m_[i][0] *= c.m_[i][0];
  }
}

namespace {
uint8_t kit_types_channel(float value, const float term[2]) {
  const float v = value * term[0] + term[1];
  if (!(v > 0.0f)) return 0;
  return uint8_t(std::min(v, 255.0f));
}
}  // namespace

rgba cxform::transform(const rgba& c) const {
  return rgba(kit_types_channel(c.m_r, m_[0]), kit_types_channel(c.m_g, m_[1]),
              kit_types_channel(c.m_b, m_[2]), kit_types_channel(c.m_a, m_[3]));
}

tu_file::tu_file(void* appdata, read_func read, write_func write, seek_func seek,
                 seek_to_end_func seek_to_end, tell_func tell, get_eof_func get_eof,
                 close_func close)
    : m_data(appdata),
      m_read(read),
      m_write(write),
      m_seek(seek),
      m_seek_to_end(seek_to_end),
      m_tell(tell),
      m_get_eof(get_eof),
      m_close(close) {}

tu_file::~tu_file() {
  if (m_close) m_close(m_data);
}

int tu_file::read_bytes(void* dst, int count) {
  return m_read && count > 0 ? m_read(dst, count, m_data) : 0;
}
int tu_file::write_bytes(const void* src, int count) {
  return m_write && count > 0 ? m_write(src, count, m_data) : 0;
}
int tu_file::set_position(int position) { return m_seek ? m_seek(position, m_data) : -1; }
int tu_file::go_to_end() { return m_seek_to_end ? m_seek_to_end(m_data) : -1; }
int tu_file::get_position() const { return m_tell ? m_tell(m_data) : -1; }
bool tu_file::get_eof() { return m_get_eof ? m_get_eof(m_data) : true; }

// The memory file's callbacks reach its buffer through the file itself.
struct memory_file_access {
  static memory_file& of(void* appdata) { return *static_cast<memory_file*>(appdata); }
  static const memory_file& of(const void* appdata) {
    return *static_cast<const memory_file*>(appdata);
  }
  static int read(void* dst, int bytes, void* appdata) {
    memory_file& f = of(appdata);
    const int left = int(f.m_bytes.size()) - f.m_position;
    const int n = std::max(0, std::min(bytes, left));
    if (n > 0) std::memcpy(dst, f.m_bytes.data() + f.m_position, size_t(n));
    f.m_position += n;
    return n;
  }
  static int write(const void* src, int bytes, void* appdata) {
    memory_file& f = of(appdata);
    const size_t end = size_t(f.m_position) + size_t(bytes);
    if (end > f.m_bytes.size()) f.m_bytes.resize(end);
    std::memcpy(f.m_bytes.data() + f.m_position, src, size_t(bytes));
    f.m_position = int(end);
    return bytes;
  }
  static int seek(int position, void* appdata) {
    memory_file& f = of(appdata);
    if (position < 0 || position > int(f.m_bytes.size())) return 4;
    f.m_position = position;
    return position < int(f.m_bytes.size()) ? 0 : 4;
  }
  static int seek_to_end(void* appdata) {
    memory_file& f = of(appdata);
    f.m_position = int(f.m_bytes.size());
    return 0;
  }
  static int tell(const void* appdata) { return of(appdata).m_position; }
  static bool eof(void* appdata) {
    const memory_file& f = of(appdata);
    return f.m_position >= int(f.m_bytes.size());
  }
  static int close(void*) { return 0; }
};

memory_file::memory_file()
    : tu_file(this, memory_file_access::read, memory_file_access::write, memory_file_access::seek,
              memory_file_access::seek_to_end, memory_file_access::tell, memory_file_access::eof,
              memory_file_access::close) {}

memory_file::memory_file(std::vector<uint8_t> bytes) : memory_file() { m_bytes = std::move(bytes); }

}  // namespace gameswf
