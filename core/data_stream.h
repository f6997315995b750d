// Byte streams: every binary and text format is read and written through
// `DataStream`. Serializers add up the byte counts the operations return; a
// negative count is an error. Reads and seeks never go outside the data.
#pragma once

#include <cstdint>
#include <string>

class MemoryStream;

class DataStream {
 public:
  virtual ~DataStream() = default;

  // The stream itself when its bytes are in memory, so that the field reader
  // and writer can copy small fields without a call per field; null for
  // every other stream.
  virtual MemoryStream* memory() { return nullptr; }

  virtual bool reserve(int32_t n) = 0;
  virtual int32_t write(const void* buf, int32_t n) = 0;
  virtual int32_t read(void* buf, int32_t n) = 0;
  virtual int32_t tell() = 0;
  // Origin 0: start + offset; 1: current + offset; 2: start + length - offset;
  // any other origin does nothing. 0, or -1 when the target lies outside the
  // data (the position is then unchanged).
  virtual int32_t seekRange(int32_t offset, int origin, int32_t start, int32_t length);
  // Origin 0: offset; 1: current + offset; 2: size() - offset (counted back
  // from the end). 0, or -1 when the target lies outside the data.
  virtual int32_t seek(int32_t offset, int origin);
  // Moves to an absolute position; false (and no move) outside 0..size().
  virtual bool seekTo(int32_t position) = 0;
  virtual int32_t size() = 0;
  virtual void writeAt(int32_t position, const void* buf, int32_t n);
  virtual void readAt(int32_t position, void* buf, int32_t n);
  virtual void flush() {}

  // Exact reads and writes of plain values: the count on success, -1 when
  // the stream holds fewer bytes (the position is then unspecified).
  int32_t readExact(void* buf, int32_t n);
  int32_t writeExact(const void* buf, int32_t n);
  template <typename T>
  int32_t readValue(T& value) {
    return readExact(&value, int32_t(sizeof(T)));
  }
  template <typename T>
  int32_t writeValue(const T& value) {
    return writeExact(&value, int32_t(sizeof(T)));
  }
  // Bounded strings: a length prefix (u8 or u16) and the bytes; a length
  // above `maxLength` is refused (-1) without reading the bytes.
  int32_t readString8(std::string& out, size_t maxLength = 255);
  int32_t readString16(std::string& out, size_t maxLength = 65535);
  int32_t writeString8(const std::string& text);
  int32_t writeString16(const std::string& text);
  // Bytes left from the position to the end.
  int32_t remaining();

  int32_t line = 0;  // line number of a text read
};

// Adds a serializer's count to a running total; a negative count is kept as
// the result. Usage: `if (!addCount(total, s.read(...))) return total;`
inline bool addCount(int32_t& total, int32_t n) {
  if (n < 0) {
    total = n;
    return false;
  }
  total += n;
  return true;
}
