// A byte stream over memory: either an owned, growable buffer or a borrowed
// one (a mapped view, another object's bytes) that never grows.
#pragma once

#include <cstring>

#include "core/data_stream.h"

class PathParts;

class MemoryStream final : public DataStream {
 public:
  MemoryStream() = default;
  // An owned buffer of n bytes, size n, position 0. The content is not
  // initialised: the caller fills it.
  explicit MemoryStream(int32_t n);
  // Wraps memory somebody else owns.
  MemoryStream(const void* buffer, int32_t size);
  ~MemoryStream() override;
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  bool reserve(int32_t n) override;
  int32_t write(const void* buf, int32_t n) override;
  int32_t read(void* buf, int32_t n) override;
  int32_t tell() override { return m_position; }
  bool seekTo(int32_t position) override;
  int32_t size() override { return m_size; }
  MemoryStream* memory() override { return this; }

  // Copies a whole field of n > 0 bytes when that needs no growth and no
  // cut: exactly what write/read would do then. False (nothing done) in
  // every other case, which the caller hands to write/read.
  bool putInPlace(const void* buf, int32_t n) {
    if (!m_ownsBuffer || m_position < 0 || m_position > m_size || n > m_capacity - m_size) {
      return false;
    }
    std::memcpy(m_buffer + m_position, buf, size_t(n));
    m_position += n;
    if (m_position > m_size) m_size = m_position;
    return true;
  }
  bool takeInPlace(void* buf, int32_t n) {
    if (m_position < 0 || m_position >= m_size || n > m_size - m_position) return false;
    std::memcpy(buf, m_buffer + m_position, size_t(n));
    m_position += n;
    return true;
  }

  // Frees an owned buffer and empties the stream so it can be refilled.
  void releaseBuffer();
  // Empties the stream but keeps an owned buffer, so that a stream filled
  // again and again (a save's body) reuses the same memory; a borrowed
  // buffer is let go.
  void truncate();
  // The content becomes n bytes of an owned buffer, position 0; a buffer
  // that already holds n bytes is kept. The bytes are not initialised: the
  // caller fills them. False (logged, the stream empty) when it cannot be
  // allocated.
  bool resizeOwned(int32_t n);
  // Replaces the content by a copy of `n` bytes in an owned buffer, position
  // 0; false (logged, the stream empty) when it cannot be allocated.
  bool assign(const void* bytes, int32_t n);
  uint8_t* buffer() { return m_buffer; }
  const uint8_t* buffer() const { return m_buffer; }
  int32_t capacity() const { return m_capacity; }
  bool ownsBuffer() const { return m_ownsBuffer; }
  // Hands the owned buffer over to the caller (who frees it with delete[]).
  uint8_t* detachBuffer();

  // zlib over the whole content and the compressed block format; defined in
  // compressed_block.cpp.
  bool compress(int level);
  bool decompress(int32_t uncompressedLength);
  bool decompressFrom(MemoryStream& source, int32_t uncompressedLength);
  int32_t writeBlock(DataStream& dest, bool compressed, int level);
  // The same block, packed through `packed` (its buffer reused, its content
  // replaced) so that this stream's content stays as it is.
  int32_t writeBlock(DataStream& dest, bool compressed, int level, MemoryStream& packed);
  int32_t readBlock(bool inPlace, DataStream& source, int32_t length);
  // writeBlockToFile with the path's components joined by backslashes; a
  // path without components names no file (false, nothing written).
  bool writeBlockToPath(const PathParts& path, bool compressed, int level);

 private:
  // Replaces the content by an owned, zeroed buffer of n bytes (empty when
  // the allocation fails).
  bool resetOwned(int32_t n);
  // What a write of n bytes that does not fit asks `reserve` for.
  int32_t growthFor(int32_t n) const;
  // Packs the content at `level` into `packed` (its owned buffer reused
  // when it holds zlib's bound); false (logged, `packed` empty) on failure.
  bool packTo(MemoryStream& packed, int level) const;
  int32_t m_position = 0;
  int32_t m_capacity = 0;
  bool m_ownsBuffer = true;
  uint8_t* m_buffer = nullptr;
  int32_t m_size = 0;
};
