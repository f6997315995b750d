// The one reader and writer of binary records: fields in file order over a
// `DataStream`, little-endian as stored, with a sticky failure state. After
// the first failure every later field does nothing, so a record reads as
//
//   FieldReader r(stream);
//   r.u32(count).text16(name, 127).f32(x);
//   if (!r) return -1;
//
// Texts and counts are bounded: a text longer than its field and a count of
// elements that the remaining bytes cannot hold fail before anything is
// allocated. `result()` is the byte count of the fields (the serializer
// convention) or a negative error.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/data_stream.h"
#include "core/memory_stream.h"

class FieldReader {
 public:
  explicit FieldReader(DataStream& stream) : m_stream(stream), m_memory(stream.memory()) {}

  FieldReader& u8(uint8_t& v) { return value(v); }
  FieldReader& i8(int8_t& v) { return value(v); }
  FieldReader& u16(uint16_t& v) { return value(v); }
  FieldReader& i16(int16_t& v) { return value(v); }
  FieldReader& u32(uint32_t& v) { return value(v); }
  FieldReader& i32(int32_t& v) { return value(v); }
  FieldReader& u64(uint64_t& v) { return value(v); }
  FieldReader& i64(int64_t& v) { return value(v); }
  FieldReader& f32(float& v) { return value(v); }
  FieldReader& f64(double& v) { return value(v); }
  // A one-byte flag: any non-zero byte is true.
  FieldReader& flag8(bool& v);
  // A four-byte flag.
  FieldReader& flag32(bool& v);
  // Any plain number or enumeration, at its own width.
  template <typename T>
  FieldReader& value(T& v) {
    static_assert(std::is_arithmetic<T>::value || std::is_enum<T>::value,
                  "records are read field by field");
    return bytes(&v, int32_t(sizeof(T)));
  }
  // Exactly `n` bytes.
  FieldReader& bytes(void* target, int32_t n) {
    // Records are read field by field: a field that lies whole in a memory
    // stream is copied here, anything else takes the stream's own read.
    if (m_memory && m_result >= 0 && n > 0 && target && n <= INT32_MAX - m_result &&
        m_memory->takeInPlace(target, n)) {
      m_result += n;
      return *this;
    }
    return readThroughStream(target, n);
  }
  // A text with a 1-, 2- or 4-byte length and its bytes without terminator;
  // a length above `maxLength` fails without reading the bytes.
  FieldReader& text8(std::string& v, size_t maxLength = 255);
  FieldReader& text16(std::string& v, size_t maxLength = 65535);
  FieldReader& text32(std::string& v, size_t maxLength);
  // A u32 element count; fails when the remaining bytes cannot hold `count`
  // elements of at least `minElementBytes` each, or when it exceeds `limit`.
  FieldReader& count(uint32_t& v, int32_t minElementBytes, uint32_t limit = UINT32_MAX);
  // Folds in the result of a nested serializer on the same stream.
  FieldReader& add(int32_t result);
  // Fails the record when a value read so far is not acceptable.
  FieldReader& check(bool ok);
  FieldReader& fail() { return check(false); }

  explicit operator bool() const { return m_result >= 0; }
  bool failed() const { return m_result < 0; }
  // The length of the last text whose length prefix was read (also when it
  // was refused as too long), for messages.
  uint32_t lastTextLength() const { return m_lastTextLength; }

  // Names the field read next, so that a refusal can say where a record
  // broke; a name given after the failure is ignored.
  FieldReader& field(const char* name) {
    if (!failed()) m_field = name;
    return *this;
  }
  // How the reader failed, for a refusal line: the field named last before
  // the failure, and what went wrong there.
  enum class Fault : uint8_t {
    None, ShortData, TextLength, TextTooLong, TextData, Count, Invalid, Nested
  };
  Fault fault() const { return m_fault; }
  const char* fieldName() const { return m_field; }
  uint32_t lastTextLimit() const { return m_lastTextLimit; }
  int32_t result() const { return m_result; }
  DataStream& stream() { return m_stream; }
  int32_t remaining() { return m_stream.remaining(); }

 private:
  FieldReader& text(std::string& v, int prefixBytes, size_t maxLength);
  FieldReader& readThroughStream(void* target, int32_t n);
  FieldReader& failWith(Fault fault);

  DataStream& m_stream;
  MemoryStream* m_memory;
  int32_t m_result = 0;
  uint32_t m_lastTextLength = 0;
  uint32_t m_lastTextLimit = 0;
  Fault m_fault = Fault::None;
  const char* m_field = nullptr;
};

// A u32 count, checked against the bytes left for records of at least
// `minElementBytes`, then that many records, each read by `readOne(r, T&)`.
// `out` is replaced only when every record read. The list grows with what
// is actually read: a count the bytes could just hold reserves at most 1,024
// records up front.
template <typename T, typename ReadOne>
FieldReader& readCountedList(FieldReader& r, std::vector<T>& out, int32_t minElementBytes,
                             ReadOne readOne) {
  uint32_t count = 0;
  if (!r.count(count, minElementBytes)) return r;
  std::vector<T> list;
  list.reserve(count < 1024 ? count : 1024);
  for (uint32_t i = 0; i < count && r; ++i) {
    list.emplace_back();
    readOne(r, list.back());
  }
  if (r) out.swap(list);
  return r;
}

// The same for records with their own `int32_t read(DataStream&)`.
template <typename T>
FieldReader& readCountedRecords(FieldReader& r, std::vector<T>& out, int32_t minElementBytes) {
  return readCountedList(r, out, minElementBytes, [](FieldReader& reader, T& record) {
    reader.add(record.read(reader.stream()));
  });
}

class FieldWriter {
 public:
  explicit FieldWriter(DataStream& stream) : m_stream(stream), m_memory(stream.memory()) {}

  FieldWriter& u8(uint8_t v) { return value(v); }
  FieldWriter& i8(int8_t v) { return value(v); }
  FieldWriter& u16(uint16_t v) { return value(v); }
  FieldWriter& i16(int16_t v) { return value(v); }
  FieldWriter& u32(uint32_t v) { return value(v); }
  FieldWriter& i32(int32_t v) { return value(v); }
  FieldWriter& u64(uint64_t v) { return value(v); }
  FieldWriter& i64(int64_t v) { return value(v); }
  FieldWriter& f32(float v) { return value(v); }
  FieldWriter& f64(double v) { return value(v); }
  FieldWriter& flag8(bool v) { return u8(v ? 1 : 0); }
  FieldWriter& flag32(bool v) { return u32(v ? 1 : 0); }
  template <typename T>
  FieldWriter& value(const T& v) {
    static_assert(std::is_arithmetic<T>::value || std::is_enum<T>::value,
                  "records are written field by field");
    return bytes(&v, int32_t(sizeof(T)));
  }
  FieldWriter& bytes(const void* source, int32_t n) {
    // The direct path of FieldReader::bytes, for writing.
    if (m_memory && m_result >= 0 && n > 0 && source && n <= INT32_MAX - m_result &&
        m_memory->putInPlace(source, n)) {
      m_result += n;
      return *this;
    }
    return writeThroughStream(source, n);
  }
  // A length prefix and the bytes; a text longer than the prefix can state
  // fails (nothing is written for it).
  FieldWriter& text8(std::string_view v);
  FieldWriter& text16(std::string_view v);
  FieldWriter& text32(std::string_view v);
  FieldWriter& add(int32_t result);
  FieldWriter& check(bool ok);
  // For field lists shared with the reader: the writer names no field.
  FieldWriter& field(const char*) { return *this; }
  // The fields gathered in a FieldPack, in one piece.
  template <typename Pack>
  FieldWriter& put(const Pack& pack) {
    return pack.overflowed() ? check(false) : bytes(pack.data(), pack.size());
  }

  explicit operator bool() const { return m_result >= 0; }
  bool failed() const { return m_result < 0; }
  int32_t result() const { return m_result; }
  DataStream& stream() { return m_stream; }

 private:
  FieldWriter& text(std::string_view v, int prefixBytes, size_t maxLength);
  FieldWriter& writeThroughStream(const void* source, int32_t n);

  DataStream& m_stream;
  MemoryStream* m_memory;
  int32_t m_result = 0;
};

// A run of fixed-width fields gathered in a local buffer of N bytes and
// handed to a FieldWriter in one piece (`FieldWriter::put`): the bytes are
// exactly those of the fields written one by one, without the writer's
// checks at every field. For records written by the thousand.
template <size_t N>
class FieldPack {
 public:
  FieldPack& u8(uint8_t v) { return value(v); }
  FieldPack& u16(uint16_t v) { return value(v); }
  FieldPack& i16(int16_t v) { return value(v); }
  FieldPack& u32(uint32_t v) { return value(v); }
  FieldPack& i32(int32_t v) { return value(v); }
  FieldPack& u64(uint64_t v) { return value(v); }
  FieldPack& f32(float v) { return value(v); }
  FieldPack& f64(double v) { return value(v); }
  FieldPack& flag8(bool v) { return u8(v ? 1 : 0); }
  template <typename T>
  FieldPack& value(const T& v) {
    static_assert(std::is_arithmetic<T>::value || std::is_enum<T>::value,
                  "records are written field by field");
    if (sizeof(T) > N - m_used) {
      m_overflow = true;
    } else {
      std::memcpy(m_bytes + m_used, &v, sizeof(T));
      m_used += sizeof(T);
    }
    return *this;
  }

  const uint8_t* data() const { return m_bytes; }
  int32_t size() const { return int32_t(m_used); }
  // More fields than the buffer holds: the writer fails the record.
  bool overflowed() const { return m_overflow; }

 private:
  uint8_t m_bytes[N];
  size_t m_used = 0;
  bool m_overflow = false;
};

// The reading side: N bytes taken from a FieldReader in one piece, then
// handed out field by field. A record cut short fails the reader and no
// field is taken; asking for more fields than were taken fails it too.
template <size_t N>
class FieldUnpack {
 public:
  explicit FieldUnpack(FieldReader& r) : m_reader(r) {
    r.bytes(m_bytes, int32_t(N));
    m_size = r ? N : 0;
  }

  FieldUnpack& u8(uint8_t& v) { return value(v); }
  FieldUnpack& u16(uint16_t& v) { return value(v); }
  FieldUnpack& i16(int16_t& v) { return value(v); }
  FieldUnpack& u32(uint32_t& v) { return value(v); }
  FieldUnpack& i32(int32_t& v) { return value(v); }
  FieldUnpack& u64(uint64_t& v) { return value(v); }
  FieldUnpack& f32(float& v) { return value(v); }
  FieldUnpack& f64(double& v) { return value(v); }
  // Any non-zero byte is true.
  FieldUnpack& flag8(bool& v) {
    uint8_t raw = 0;
    if (value(raw)) v = raw != 0;
    return *this;
  }
  template <typename T>
  FieldUnpack& value(T& v) {
    static_assert(std::is_arithmetic<T>::value || std::is_enum<T>::value,
                  "records are read field by field");
    if (sizeof(T) > m_size - m_used) {
      m_reader.fail();
      m_size = m_used = 0;
    } else {
      std::memcpy(&v, m_bytes + m_used, sizeof(T));
      m_used += sizeof(T);
    }
    return *this;
  }
  explicit operator bool() const { return bool(m_reader); }

 private:
  FieldReader& m_reader;
  uint8_t m_bytes[N];
  size_t m_size = 0;
  size_t m_used = 0;
};
