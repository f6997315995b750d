// The values of one plane of a software surface (colours, depths or stencil
// values), row after row. A plane that holds one value everywhere (as made,
// or after a clear of the whole of it) keeps just that value and no memory;
// the first write of a part of it lays the value out in memory. Clears and
// copies of whole planes so cost nothing, and a device's surfaces take no
// memory until something draws into a part of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <vector>

namespace platform {

// Writes `count` copies of `value` from `to` on, at the speed of a memory
// fill: values whose bytes are all alike go to memset, four-byte values to
// wmemset (the library's fill of 32-bit units); for others the first
// kilobyte is written value by value and memcpy doubles it, in pieces that
// stay in the first-level cache, over the rest.
template <typename T>
void fillValues(T* to, size_t count, T value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  if (std::all_of(bytes, bytes + sizeof(T), [&](unsigned char b) { return b == bytes[0]; })) {
    std::memset(static_cast<void*>(to), bytes[0], count * sizeof(T));
    return;
  }
  if constexpr (sizeof(T) == sizeof(wchar_t)) {
    wchar_t unit;
    std::memcpy(&unit, &value, sizeof unit);
    std::wmemset(reinterpret_cast<wchar_t*>(to), unit, count);
    return;
  }
  constexpr size_t kFirst = 1024 / sizeof(T);
  constexpr size_t kPiece = 16384 / sizeof(T);
  size_t done = std::min(count, kFirst);
  std::fill_n(to, done, value);
  while (done < count) {
    const size_t step = std::min(std::min(done, kPiece), count - done);
    std::memcpy(static_cast<void*>(to + done), to, step * sizeof(T));
    done += step;
  }
}

template <typename T>
class SoftwarePlane {
 public:
  // `count` values, all `value`; the memory is kept for later use.
  void assign(size_t count, T value) {
    m_count = count;
    m_value = value;
    m_uniform = true;
  }
  size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  T operator[](size_t at) const { return m_uniform ? m_value : m_values[at]; }
  T front() const { return (*this)[0]; }
  T back() const { return (*this)[m_count - 1]; }
  // Whether the plane holds one value everywhere, and that value.
  bool uniform() const { return m_uniform; }
  T uniformValue() const { return m_value; }

  // Every value `value`.
  void fill(T value) {
    m_value = value;
    m_uniform = true;
  }
  // The values for writing: a plane of one value is laid out first.
  T* data() {
    if (m_uniform) {
      m_values.resize(m_count);
      fillValues(m_values.data(), m_count, m_value);
      m_uniform = false;
    }
    return m_values.data();
  }
  // The values for writing every one of them: what they held is lost.
  T* dataToOverwrite() {
    if (m_uniform) {
      m_values.resize(m_count);
      m_uniform = false;
    }
    return m_values.data();
  }
  // Values [first, first + count) `value`.
  void fill(size_t first, size_t count, T value) {
    if (first == 0 && count >= m_count) return fill(value);
    if (m_uniform && m_value == value) return;
    fillValues(data() + first, count, value);
  }
  // The rectangle [x1, x2) x [y1, y2) of a plane `width` values wide
  // `value`; the caller cuts it to the plane.
  void fillRect(size_t width, size_t x1, size_t y1, size_t x2, size_t y2, T value) {
    if (x1 >= x2 || y1 >= y2) return;
    if (x1 == 0 && x2 == width) return fill(y1 * width, (y2 - y1) * width, value);
    if (m_uniform && m_value == value) return;
    T* values = data();
    for (size_t y = y1; y < y2; ++y) fillValues(values + y * width + x1, x2 - x1, value);
  }

 private:
  size_t m_count = 0;
  T m_value = T();
  bool m_uniform = true;
  std::vector<T> m_values;
};

}  // namespace platform
