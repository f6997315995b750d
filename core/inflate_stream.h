// A read-only byte stream over the deflate data of a compressed block that
// inflates as it is read, so that a reader walking a large resource item by
// item holds only what it keeps instead of the whole unpacked content. It
// checks what `MemoryStream::decompress` checks, only as the data arrives.
#pragma once

#include <cstdint>
#include <memory>

#include "core/data_stream.h"

struct z_stream_s;

class InflateStream final : public DataStream {
 public:
  // `packed` (the block's stored bytes) must outlive the stream; `length` is
  // the block's uncompressed length, checked by the caller against what the
  // stored bytes can give (maxUncompressedLength).
  InflateStream(const uint8_t* packed, int32_t packedLength, int32_t length);
  ~InflateStream() override;
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  bool reserve(int32_t) override { return false; }
  int32_t write(const void*, int32_t) override { return -1; }
  // Up to `n` bytes; -1 at the end of the content or after a failure that
  // left nothing to give.
  int32_t read(void* buf, int32_t n) override;
  int32_t tell() override { return m_position; }
  // Forward by inflating and dropping (false when the data ends first);
  // back only inside what is still buffered (false, no move, otherwise).
  bool seekTo(int32_t position) override;
  // The block's uncompressed length, cut to what the data really held once
  // it ended early.
  int32_t size() override { return m_size; }

  // Inflates and drops whatever the reader left; true when the data ends
  // within the block's length, as a whole decompression requires.
  bool finish();
  // zlib's code of the failure that stopped the inflation (logged when it
  // happened); 0 while there is none.
  int failure() const { return m_failure; }

 private:
  // Inflates into `out` up to `capacity` bytes (at least 1) and returns how
  // many came; 0 at the end of the data or on a failure.
  int32_t inflateSome(uint8_t* out, int32_t capacity);
  // Once the block's length is given: whether the data ends there.
  void judgeEnd();
  // The data's end reached: true when its checksum holds.
  bool ended();
  // Refills the buffer; false when nothing more comes.
  bool refill();
  void fail(int code);

  std::unique_ptr<z_stream_s> m_zlib;
  bool m_ready = false;
  bool m_ended = false;
  int m_failure = 0;
  int32_t m_size = 0;
  int32_t m_length = 0;    // the block's uncompressed length
  int32_t m_produced = 0;  // bytes inflated so far (past the length too)
  int32_t m_position = 0;  // bytes handed to the reader (or skipped)
  uint32_t m_check = 1;    // the checksum of the bytes inflated so far
  // Inflated bytes not yet read: [m_next, m_end) of the buffer, which ends
  // at m_produced in the content.
  std::unique_ptr<uint8_t[]> m_buffer;
  int32_t m_next = 0;
  int32_t m_end = 0;
};
