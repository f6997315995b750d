#include "core/inflate_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/adler32.h"
#include "core/log.h"

namespace {
// Small fields are served from this much inflated data; a read at least
// this long inflates straight into the reader's memory.
constexpr int32_t kBufferSize = 32 * 1024;
}  // namespace

InflateStream::InflateStream(const uint8_t* packed, int32_t packedLength, int32_t length)
    : m_zlib(std::make_unique<z_stream_s>()), m_size(length > 0 ? length : 0), m_length(m_size) {
  static const uint8_t kNothing = 0;
  std::memset(m_zlib.get(), 0, sizeof(z_stream_s));
  m_zlib->next_in = const_cast<Bytef*>(packed ? packed : &kNothing);
  m_zlib->avail_in = uInt(packed && packedLength > 0 ? packedLength : 0);
  m_buffer.reset(new (std::nothrow) uint8_t[size_t(std::min(kBufferSize, m_size + 1))]);
  if (!m_buffer) {
    fail(Z_MEM_ERROR);
    return;
  }
  const int rc = inflateInit(m_zlib.get());
  if (rc != Z_OK) {
    fail(rc);
    return;
  }
  m_ready = true;
  // zlib checks the data's checksum a byte at a time; this stream checks
  // it itself, sixteen bytes at a time.
  inflateValidate(m_zlib.get(), 0);
}

InflateStream::~InflateStream() {
  if (m_ready) inflateEnd(m_zlib.get());
}

void InflateStream::fail(int code) {
  m_failure = code;
  // Nothing past what came is there to read.
  m_size = std::min(m_produced, m_length);
  logSystemError("Failed decompress memory stream (%i)", code);
}

bool InflateStream::ended() {
  // The stream's last four bytes, big-endian, are the checksum of what it
  // unpacks to (zlib reads them without checking them).
  const uint8_t* end = m_zlib->next_in;
  const uint32_t stored = uint32_t(end[-4]) << 24 | uint32_t(end[-3]) << 16 |
                          uint32_t(end[-2]) << 8 | uint32_t(end[-1]);
  if (stored != m_check) {
    fail(Z_DATA_ERROR);
    return false;
  }
  m_ended = true;
  m_size = std::min(m_produced, m_length);
  return true;
}

int32_t InflateStream::inflateSome(uint8_t* out, int32_t capacity) {
  if (!m_ready || m_ended || m_failure) return 0;
  if (m_produced >= m_length) {
    judgeEnd();
    return 0;
  }
  capacity = std::min(capacity, m_length - m_produced);
  m_zlib->next_out = out;
  m_zlib->avail_out = uInt(capacity);
  const int rc = inflate(m_zlib.get(), Z_NO_FLUSH);
  const int32_t got = capacity - int32_t(m_zlib->avail_out);
  m_produced += got;
  if (got > 0) m_check = adler32Update(m_check, out, size_t(got));
  if (rc == Z_STREAM_END) {
    ended();
  } else if (rc == Z_OK || rc == Z_BUF_ERROR) {
    // Room was left, so the input ran out before the data's end: the whole
    // block is given, so it is cut short.
    if (m_zlib->avail_out > 0) fail(Z_DATA_ERROR);
  } else {
    fail(rc == Z_NEED_DICT ? Z_DATA_ERROR : rc);
  }
  return got;
}

// At the block's length the data must end. This is judged as zlib's whole
// decompression judges it: the inflation goes on without room for output
// (a block of length 0 has one byte of room, which zlib lends it), so the
// data's end, its checksum and any damage up to the next byte it would give
// are found alike, and so are the codes of the failures.
void InflateStream::judgeEnd() {
  const int32_t room = m_length > 0 ? m_length : 1;
  uint8_t spare = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    const uInt capacity = m_produced < room ? 1u : 0u;
    m_zlib->next_out = &spare;
    m_zlib->avail_out = capacity;
    rc = inflate(m_zlib.get(), Z_NO_FLUSH);
    if (m_zlib->avail_out < capacity) {
      ++m_produced;
      m_check = adler32Update(m_check, &spare, 1);
    }
  }
  if (rc == Z_STREAM_END) {
    ended();
  } else if (rc == Z_BUF_ERROR) {
    // zlib says the data is damaged where room was left (it counts its
    // lent byte as room), and that it needed more room where none was.
    fail(m_length == 0 || m_produced < room ? Z_DATA_ERROR : Z_BUF_ERROR);
  } else {
    fail(rc == Z_NEED_DICT ? Z_DATA_ERROR : rc);
  }
}

bool InflateStream::refill() {
  m_next = m_end = 0;
  m_end = inflateSome(m_buffer.get(), kBufferSize);
  return m_end > 0;
}

int32_t InflateStream::read(void* buf, int32_t n) {
  if (!buf || n < 0 || m_position >= m_size) return -1;
  if (n == 0) return 0;
  n = std::min(n, m_size - m_position);
  auto* out = static_cast<uint8_t*>(buf);
  int32_t done = 0;
  while (done < n) {
    if (m_next < m_end) {
      const int32_t k = std::min(n - done, m_end - m_next);
      std::memcpy(out + done, m_buffer.get() + m_next, size_t(k));
      m_next += k;
      done += k;
    } else if (n - done >= kBufferSize) {
      m_next = m_end = 0;
      const int32_t got = inflateSome(out + done, n - done);
      if (got == 0) break;
      done += got;
    } else if (!refill()) {
      break;
    }
  }
  m_position += done;
  return done > 0 ? done : -1;
}

bool InflateStream::seekTo(int32_t position) {
  if (position < 0 || position > m_size) return false;
  if (position <= m_position) {
    const int32_t back = m_position - position;
    if (back > m_next) return false;
    m_next -= back;
    m_position = position;
    return true;
  }
  while (m_position < position) {
    if (m_next == m_end && !refill()) return false;
    const int32_t k = std::min(position - m_position, m_end - m_next);
    m_next += k;
    m_position += k;
  }
  return true;
}

bool InflateStream::finish() {
  while (refill()) {
  }
  m_position = m_produced;
  return m_ended && !m_failure;
}
