/*
 * Keeps bytes in one array with a size and a single position shared by reads and writes. An owned
 * array grows inside write, which asks growthFor how much to request and reserve to reallocate; a
 * borrowed one is written in place, and what does not fit is cut. Allocation uses nothrow new, so
 * a failure shows as a false or -1 result, or as an empty stream after construction.
 */
#include "core/memory_stream.h"

#include <cstring>
#include <limits>
#include <new>

#include "core/log.h"

MemoryStream::MemoryStream(int32_t n) {
  if (n > 0) {
    m_buffer = new (std::nothrow) uint8_t[size_t(n)];
    if (m_buffer) m_size = m_capacity = n;
  }
}

MemoryStream::MemoryStream(const void* buffer, int32_t size)
    : m_ownsBuffer(false),
      m_buffer(static_cast<uint8_t*>(const_cast<void*>(buffer))),
      m_size(buffer && size > 0 ? size : 0) {}

MemoryStream::~MemoryStream() {
  if (m_ownsBuffer) delete[] m_buffer;
}

void MemoryStream::releaseBuffer() {
  if (m_ownsBuffer) delete[] m_buffer;
  m_buffer = nullptr;
  // Ownership returns to true even after a borrowed buffer, so that an array allocated here later
  // is freed by the destructor.
  m_ownsBuffer = true;
  m_size = m_position = m_capacity = 0;
}

void MemoryStream::truncate() {
  if (!m_ownsBuffer) {
    releaseBuffer();
    return;
  }
  m_size = m_position = 0;
}

bool MemoryStream::resizeOwned(int32_t n) {
  if (n < 0) n = 0;
  if (m_ownsBuffer && m_buffer && n <= m_capacity) {
    m_size = n;
    m_position = 0;
    return true;
  }
  releaseBuffer();
  if (n == 0) return true;
  m_buffer = new (std::nothrow) uint8_t[size_t(n)];
  if (!m_buffer) return logSystemError("Can't allocate memory stream buffer of %i bytes", n);
  m_size = m_capacity = n;
  return true;
}

bool MemoryStream::assign(const void* bytes, int32_t n) {
  // An owned buffer is freed before the copy, so `bytes` must not point into it.
  releaseBuffer();
  if (n <= 0) return true;
  if (!bytes) return false;
  m_buffer = new (std::nothrow) uint8_t[size_t(n)];
  if (!m_buffer) return logSystemError("Can't allocate memory stream buffer of %i bytes", n);
  std::memcpy(m_buffer, bytes, size_t(n));
  m_size = m_capacity = n;
  return true;
}

// Ownership stays true with a null buffer, so the emptied stream can be refilled; a borrowed
// buffer is refused with null.
uint8_t* MemoryStream::detachBuffer() {
  if (!m_ownsBuffer) return nullptr;
  uint8_t* b = m_buffer;
  m_buffer = nullptr;
  m_size = m_position = m_capacity = 0;
  return b;
}

bool MemoryStream::reserve(int32_t n) {
  if (!m_ownsBuffer || n < 0) return false;
  // n counts from the size, not the position, and the sum is rounded up to a multiple of 4096:
  // size 100 and n 10 give 4096. The 64-bit sum cannot overflow before the limit check.
  int64_t want = (int64_t(m_size) + n + 4095) / 4096 * 4096;
  if (want > std::numeric_limits<int32_t>::max()) {
    return logSystemError("Can't allocate reserved memory stream buffer up to %lld",
                          static_cast<long long>(want));
  }
  // Only the content is copied; the rest is written before it is part of it.
  auto* fresh = new (std::nothrow) uint8_t[size_t(want)];
  if (!fresh) {
    return logSystemError("Can't allocate reserved memory stream buffer up to %i", int32_t(want));
  }
  if (m_buffer && m_size) std::memcpy(fresh, m_buffer, size_t(m_size));
  delete[] m_buffer;
  m_buffer = fresh;
  m_capacity = int32_t(want);
  return true;
}

int32_t MemoryStream::growthFor(int32_t n) const {
  // Growing by the write alone would copy the whole content again at every
  // page of a stream filled field by field; taking at least the content's
  // size keeps filling linear. Near the size limit only the write counts.
  const int64_t room = n > m_size ? n : m_size;
  // With 4096 bytes held and 4 to write, room is 4096 and reserve goes to 8192.
  return int64_t(m_size) + room + 4095 <= std::numeric_limits<int32_t>::max() ? int32_t(room) : n;
}

int32_t MemoryStream::write(const void* buf, int32_t n) {
  if (!buf || n <= 0) return 0;
  if (m_position < 0) return -1;
  if (m_ownsBuffer) {
    if (m_position > m_size) return -1;
    if (int64_t(m_size) + n > std::numeric_limits<int32_t>::max()) return -1;
    // The test adds n to the size even when the position is earlier, so an overwrite can also grow
    // the buffer.
    if (m_size + n > m_capacity && !reserve(growthFor(n))) return -1;
    std::memcpy(m_buffer + m_position, buf, size_t(n));
    m_position += n;
    if (m_position > m_size) m_size = m_position;
    return n;
  }
  if (m_position >= m_size) return 0;
  int32_t take = n < m_size - m_position ? n : m_size - m_position;
  std::memcpy(m_buffer + m_position, buf, size_t(take));
  m_position += take;
  return take;
}

int32_t MemoryStream::read(void* buf, int32_t n) {
  if (!buf || n < 0) return -1;
  // At the end of the data the result is -1, not 0, even for n = 0.
  if (m_position < 0 || m_position >= m_size) return -1;
  int32_t take = n < m_size - m_position ? n : m_size - m_position;
  std::memcpy(buf, m_buffer + m_position, size_t(take));
  m_position += take;
  return take;
}

bool MemoryStream::seekTo(int32_t position) {
  // The position stays inside the data: a seek outside it is refused.
  if (position < 0 || position > m_size) return false;
  m_position = position;
  return true;
}
