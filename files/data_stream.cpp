/*
 * Builds seeking, positioned access, exact transfers and length-prefixed strings on the virtual
 * read, write, seekTo, tell and size of a stream. Failures of the exact and string calls come back
 * as -1, and bytes already passed are not given back.
 */
#include "files/data_stream.h"

#include <vector>

// Origin 2 counts backwards from the end of the range: start 100, length 50 and offset 10 go to
// 140. The result is 0 even when seekTo refuses, so check tell() if it matters.
int32_t DataStream::seekRange(int32_t offset, int origin, int32_t start, int32_t length) {
  switch (origin) {
    case 0: seekTo(start + offset); break;
    case 1: seekTo(tell() + offset); break;
    case 2: seekTo(start + length - offset); break;
    default: break;
  }
  return 0;
}

int32_t DataStream::seek(int32_t offset, int origin) {
  switch (origin) {
    case 0: seekTo(offset); break;
    case 1: seekTo(tell() + offset); break;
    case 2: seekTo(size() - offset); break;
    default: break;
  }
  return 0;
}

// Restores the position afterwards. A refused position skips the write, and the caller is not
// told.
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
  // Checked before the buffer is sized, so a false length cannot ask for more than the stream
  // holds.
  if (len > maxLength || len > remaining()) return -1;
  out.assign(len, '\0');
  if (len && readExact(&out[0], len) < 0) return -1;
  // The prefix is counted too: "abc" takes 4 bytes.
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
  // A longer text would not fit the 16-bit prefix and is refused before anything is written.
  if (text.size() > 65535) return -1;
  uint16_t len = uint16_t(text.size());
  if (writeValue(len) < 0) return -1;
  if (len && writeExact(text.data(), len) < 0) return -1;
  return 2 + len;
}
