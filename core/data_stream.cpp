#include "core/data_stream.h"

#include <limits>

namespace {

// Offsets come from file content, so the sum is formed wide and a target
// outside the 32-bit range is refused like any other one outside the data.
int32_t seekWide(DataStream& stream, int64_t target) {
  if (target < 0 || target > std::numeric_limits<int32_t>::max()) return -1;
  return stream.seekTo(int32_t(target)) ? 0 : -1;
}

}  // namespace

int32_t DataStream::seekRange(int32_t offset, int origin, int32_t start, int32_t length) {
  switch (origin) {
    case 0: return seekWide(*this, int64_t(start) + offset);
    case 1: return seekWide(*this, int64_t(tell()) + offset);
    case 2: return seekWide(*this, int64_t(start) + length - offset);
    default: return 0;
  }
}

int32_t DataStream::seek(int32_t offset, int origin) {
  switch (origin) {
    case 0: return seekWide(*this, offset);
    case 1: return seekWide(*this, int64_t(tell()) + offset);
    case 2: return seekWide(*this, int64_t(size()) - offset);
    default: return 0;
  }
}

void DataStream::writeAt(int32_t position, const void* buf, int32_t n) {
  int32_t back = tell();
  if (seekTo(position)) write(buf, n);
  seekTo(back);
}

void DataStream::readAt(int32_t position, void* buf, int32_t n) {
  int32_t back = tell();
  if (seekTo(position)) read(buf, n);
  seekTo(back);
}

int32_t DataStream::readExact(void* buf, int32_t n) {
  if (n < 0) return -1;
  if (n == 0) return 0;
  int32_t got = read(buf, n);
  return got == n ? n : -1;
}

int32_t DataStream::writeExact(const void* buf, int32_t n) {
  if (n < 0) return -1;
  if (n == 0) return 0;
  int32_t put = write(buf, n);
  return put == n ? n : -1;
}

int32_t DataStream::remaining() {
  int32_t r = size() - tell();
  return r > 0 ? r : 0;
}

int32_t DataStream::readString8(std::string& out, size_t maxLength) {
  uint8_t len = 0;
  if (readValue(len) < 0) return -1;
  if (len > maxLength || len > remaining()) return -1;
  out.assign(len, '\0');
  if (len && readExact(&out[0], len) < 0) return -1;
  return 1 + len;
}

int32_t DataStream::readString16(std::string& out, size_t maxLength) {
  uint16_t len = 0;
  if (readValue(len) < 0) return -1;
  if (len > maxLength || len > remaining()) return -1;
  out.assign(len, '\0');
  if (len && readExact(&out[0], len) < 0) return -1;
  return 2 + len;
}

int32_t DataStream::writeString8(const std::string& text) {
  if (text.size() > 255) return -1;
  uint8_t len = uint8_t(text.size());
  if (writeValue(len) < 0) return -1;
  if (len && writeExact(text.data(), len) < 0) return -1;
  return 1 + len;
}

int32_t DataStream::writeString16(const std::string& text) {
  if (text.size() > 65535) return -1;
  uint16_t len = uint16_t(text.size());
  if (writeValue(len) < 0) return -1;
  if (len && writeExact(text.data(), len) < 0) return -1;
  return 2 + len;
}
