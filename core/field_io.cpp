#include "core/field_io.h"

#include <climits>

namespace {

// Adds a field's count to the running result; a failure sticks.
template <typename Self>
Self& fold(Self& self, int32_t& result, int32_t n) {
  if (result < 0) return self;
  if (n < 0) {
    result = n;
  } else if (result > INT32_MAX - n) {
    result = -1;
  } else {
    result += n;
  }
  return self;
}

}  // namespace

FieldReader& FieldReader::failWith(Fault fault) {
  if (!failed()) {
    m_result = -1;
    m_fault = fault;
  }
  return *this;
}

FieldReader& FieldReader::readThroughStream(void* target, int32_t n) {
  if (failed()) return *this;
  if (n < 0) return fail();
  if (n == 0) return *this;
  const int32_t got = m_stream.readExact(target, n);
  if (got < 0) {
    failWith(Fault::ShortData);
    m_result = got;
    return *this;
  }
  return fold(*this, m_result, got);
}

FieldReader& FieldReader::flag8(bool& v) {
  uint8_t raw = 0;
  u8(raw);
  if (!failed()) v = raw != 0;
  return *this;
}

FieldReader& FieldReader::flag32(bool& v) {
  uint32_t raw = 0;
  u32(raw);
  if (!failed()) v = raw != 0;
  return *this;
}

FieldReader& FieldReader::text(std::string& v, int prefixBytes, size_t maxLength) {
  if (failed()) return *this;
  uint32_t length = 0;
  if (prefixBytes == 1) {
    uint8_t n = 0;
    u8(n);
    length = n;
  } else if (prefixBytes == 2) {
    uint16_t n = 0;
    u16(n);
    length = n;
  } else {
    u32(length);
  }
  if (failed()) {
    m_fault = Fault::TextLength;
    return *this;
  }
  m_lastTextLength = length;
  m_lastTextLimit = uint32_t(maxLength < UINT32_MAX ? maxLength : UINT32_MAX);
  const int32_t left = m_stream.remaining();
  if (length > maxLength) return failWith(Fault::TextTooLong);
  if (left < 0 || length > uint32_t(left)) return failWith(Fault::TextData);
  std::string text(length, '\0');
  if (length) bytes(&text[0], int32_t(length));
  if (!failed()) v.swap(text);
  return *this;
}

FieldReader& FieldReader::text8(std::string& v, size_t maxLength) { return text(v, 1, maxLength); }

FieldReader& FieldReader::text16(std::string& v, size_t maxLength) {
  return text(v, 2, maxLength);
}

FieldReader& FieldReader::text32(std::string& v, size_t maxLength) {
  return text(v, 4, maxLength);
}

FieldReader& FieldReader::count(uint32_t& v, int32_t minElementBytes, uint32_t limit) {
  uint32_t n = 0;
  u32(n);
  if (failed()) return *this;
  const int32_t left = m_stream.remaining();
  if (n > limit || left < 0) return failWith(Fault::Count);
  if (minElementBytes > 0 && n > uint32_t(left / minElementBytes)) return failWith(Fault::Count);
  v = n;
  return *this;
}

FieldReader& FieldReader::add(int32_t result) {
  if (result < 0 && !failed()) m_fault = Fault::Nested;
  return fold(*this, m_result, result);
}

FieldReader& FieldReader::check(bool ok) {
  if (!ok) failWith(Fault::Invalid);
  return *this;
}

FieldWriter& FieldWriter::writeThroughStream(const void* source, int32_t n) {
  if (failed()) return *this;
  if (n < 0) return check(false);
  if (n == 0) return *this;
  return fold(*this, m_result, m_stream.writeExact(source, n));
}

FieldWriter& FieldWriter::text(std::string_view v, int prefixBytes, size_t maxLength) {
  if (failed()) return *this;
  if (v.size() > maxLength) return check(false);
  if (prefixBytes == 1) {
    u8(uint8_t(v.size()));
  } else if (prefixBytes == 2) {
    u16(uint16_t(v.size()));
  } else {
    u32(uint32_t(v.size()));
  }
  return bytes(v.data(), int32_t(v.size()));
}

FieldWriter& FieldWriter::text8(std::string_view v) { return text(v, 1, 0xFF); }

FieldWriter& FieldWriter::text16(std::string_view v) { return text(v, 2, 0xFFFF); }

FieldWriter& FieldWriter::text32(std::string_view v) { return text(v, 4, INT32_MAX); }

FieldWriter& FieldWriter::add(int32_t result) { return fold(*this, m_result, result); }

FieldWriter& FieldWriter::check(bool ok) {
  if (!ok && !failed()) m_result = -1;
  return *this;
}
