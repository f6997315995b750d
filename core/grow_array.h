// The program's own container: a block of plain records moved with byte
// copies, with exact capacity rules (a resize allocates exactly what is asked,
// an insert doubles). `IntList` is its form for signed 32-bit integers,
// `U32Array` the one for unsigned values that the package and saved-game
// savers write.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/data_stream.h"
#include "core/field_io.h"

namespace grow_array_detail {
// Logs why a stored array could not be read; returns -1.
int32_t loadError(const char* what, uint32_t count);
}  // namespace grow_array_detail

template <typename T>
class GrowArray {
  static_assert(std::is_trivially_copyable<T>::value,
                "GrowArray moves its elements with byte copies");

 public:
  GrowArray() = default;
  ~GrowArray() { release(); }
  GrowArray(const GrowArray& other) { copyFrom(other); }
  GrowArray& operator=(const GrowArray& other) {
    if (this != &other) {
      release();
      copyFrom(other);
    }
    return *this;
  }
  GrowArray(GrowArray&& other) noexcept { take(other); }
  GrowArray& operator=(GrowArray&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }

  int32_t count() const { return m_count; }
  int32_t capacity() const { return m_capacity; }
  bool empty() const { return m_count == 0; }
  T* data() { return m_items; }
  const T* data() const { return m_items; }
  T& operator[](int32_t i) { return m_items[i]; }
  const T& operator[](int32_t i) const { return m_items[i]; }
  T* begin() { return m_items; }
  T* end() { return m_items + m_count; }
  const T* begin() const { return m_items; }
  const T* end() const { return m_items + m_count; }

  // Frees the block; pointer, capacity and count become 0.
  void release() {
    if (m_items) std::free(m_items);
    m_items = nullptr;
    m_capacity = m_count = 0;
  }

  // Sets the count to 0 but keeps the block, so that a table emptied and
  // filled again and again allocates only when it outgrows its block.
  void truncate() { m_count = 0; }

  // The count becomes n, every element `value`. A block that holds n
  // elements is kept; a smaller one is replaced by one of exactly n. False,
  // with the array unchanged, when the allocation fails.
  bool assign(int32_t n, const T& value) {
    if (n < 0) return false;
    if (n > m_capacity) {
      if (n > kMaxCount) return false;
      T* fresh = static_cast<T*>(std::malloc(size_t(n) * sizeof(T)));
      if (!fresh) return false;
      std::free(m_items);
      m_items = fresh;
      m_capacity = n;
    }
    for (int32_t i = 0; i < n; ++i) std::memcpy(static_cast<void*>(m_items + i), &value, sizeof(T));
    m_count = n;
    return true;
  }

  // Sets the count to n. New elements are zero-filled. Growing inside the
  // capacity keeps the block; anything else (shrinking too) reallocates to
  // exactly n. False, with the array unchanged, when the allocation fails.
  bool resize(int32_t n) {
    if (n < 0) return false;
    if (n == m_count) return true;
    if (m_count < n && n < m_capacity) {
      std::memset(static_cast<void*>(m_items + m_count), 0, size_t(n - m_count) * sizeof(T));
      m_count = n;
      return true;
    }
    if (!reallocate(n)) return false;
    m_count = n;
    return true;
  }

  // Appends one element; its position, or -1 when the allocation fails.
  int32_t append(const T& item) { return insert(m_count, item); }

  // Inserts one element at `position` (0..count), moving the later ones up;
  // the position, or -1 when it is outside or the allocation fails.
  int32_t insert(int32_t position, const T& item) {
    if (position < 0 || position > m_count) return -1;
    if (m_count + 1 > m_capacity) {
      int64_t grown = m_capacity ? m_capacity : 1;
      while (grown < int64_t(m_count) + 1) grown *= 2;
      if (grown > kMaxCount) return -1;
      if (!reallocate(int32_t(grown))) return -1;
    }
    std::memmove(static_cast<void*>(m_items + position + 1), m_items + position,
                 size_t(m_count - position) * sizeof(T));
    std::memcpy(static_cast<void*>(m_items + position), &item, sizeof(T));
    ++m_count;
    return position;
  }

  // Removes the element at `position`, moving the later ones down; the
  // block stays. False when the position is outside.
  bool removeAt(int32_t position) {
    if (position < 0 || position >= m_count) return false;
    std::memmove(static_cast<void*>(m_items + position), m_items + position + 1,
                 size_t(m_count - position - 1) * sizeof(T));
    --m_count;
    return true;
  }

  // Bisection in a table kept sorted by `compare(element, key)` (negative,
  // zero or positive, like strcmp). Returns the position of an equal element,
  // or -1 with `insertAt` set to where the key belongs.
  template <typename Key, typename Compare>
  int32_t findSorted(const Key& key, Compare compare, int32_t* insertAt = nullptr) const {
    int32_t lo = 0, hi = m_count;
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      int c = compare(m_items[mid], key);
      if (c == 0) {
        if (insertAt) *insertAt = mid;
        return mid;
      }
      if (c < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (insertAt) *insertAt = lo;
    return -1;
  }

  // Stream form: a u32 count, then the elements. Arithmetic elements are
  // stored raw; records go through `writeItem(stream, item)` /
  // `readItem(stream, item)`, which return a byte count or a negative error.
  int32_t save(DataStream& stream) const {
    static_assert(std::is_arithmetic<T>::value, "records need an element writer");
    FieldWriter w(stream);
    w.u32(uint32_t(m_count)).bytes(m_items, m_count * int32_t(sizeof(T)));
    return w.result();
  }
  template <typename WriteItem>
  int32_t save(DataStream& stream, WriteItem writeItem) const {
    FieldWriter w(stream);
    w.u32(uint32_t(m_count));
    for (int32_t i = 0; i < m_count && w; ++i) w.add(writeItem(stream, m_items[i]));
    return w.result();
  }

  // Reads the stream form into the released array: the bytes read, or a
  // negative error (the array is then empty). A count that the rest of the
  // stream cannot hold is refused before anything is allocated.
  int32_t load(DataStream& stream) {
    static_assert(std::is_arithmetic<T>::value, "records need an element reader");
    return loadWith(stream, int32_t(sizeof(T)), [this](FieldReader& r) {
      r.bytes(m_items, m_count * int32_t(sizeof(T)));
    });
  }
  // `minItemSize` is the fewest bytes one stored element takes.
  template <typename ReadItem>
  int32_t load(DataStream& stream, int32_t minItemSize, ReadItem readItem) {
    return loadWith(stream, minItemSize, [&](FieldReader& r) {
      for (int32_t i = 0; i < m_count && r; ++i) r.add(readItem(stream, m_items[i]));
    });
  }

 private:
  static constexpr int64_t kMaxCount = INT32_MAX / int64_t(sizeof(T));

  template <typename ReadAll>
  int32_t loadWith(DataStream& stream, int32_t minItemSize, ReadAll readAll) {
    release();
    FieldReader r(stream);
    uint32_t count = 0;
    if (!r.u32(count)) return r.result();
    if (minItemSize < 1) minItemSize = 1;
    if (int64_t(count) * minItemSize > r.remaining()) {
      return grow_array_detail::loadError("holds fewer bytes than its count", count);
    }
    if (!resize(int32_t(count))) {
      return grow_array_detail::loadError("cannot be allocated", count);
    }
    readAll(r);
    if (!r) release();
    return r.result();
  }

  bool reallocate(int32_t n) {
    if (n > kMaxCount) return false;
    T* fresh = nullptr;
    if (n > 0) {
      fresh = static_cast<T*>(std::calloc(size_t(n), sizeof(T)));
      if (!fresh) return false;
      int32_t keep = n < m_count ? n : m_count;
      if (keep) std::memcpy(static_cast<void*>(fresh), m_items, size_t(keep) * sizeof(T));
    }
    std::free(m_items);
    m_items = fresh;
    m_capacity = n;
    if (m_count > n) m_count = n;
    return true;
  }

  void copyFrom(const GrowArray& other) {
    if (other.m_count && reallocate(other.m_count)) {
      std::memcpy(static_cast<void*>(m_items), other.m_items, size_t(other.m_count) * sizeof(T));
      m_count = other.m_count;
    }
  }

  void take(GrowArray& other) {
    m_items = other.m_items;
    m_capacity = other.m_capacity;
    m_count = other.m_count;
    other.m_items = nullptr;
    other.m_capacity = other.m_count = 0;
  }

  T* m_items = nullptr;
  int32_t m_capacity = 0;
  int32_t m_count = 0;
};

// A list of signed 32-bit integers with its stream form.
class IntList : public GrowArray<int32_t> {
 public:
  // Releases the list and reads a u32 count and that many values: the bytes
  // read, or a negative error (the list is then empty).
  int32_t load(DataStream& stream) { return GrowArray<int32_t>::load(stream); }
  // The position of the first element equal to `value`, or -1.
  int32_t indexOf(int32_t value) const {
    for (int32_t i = 0; i < count(); ++i) {
      if ((*this)[i] == value) return i;
    }
    return -1;
  }
};

// A list of unsigned 32-bit values with its stream form.
class U32Array : public GrowArray<uint32_t> {
 public:
  // Writes the count as a u32, then the values: the bytes written, or the
  // negative error of the first write that fails.
  int32_t write(DataStream& stream) const { return save(stream); }
};
