// The field reader and writer: byte layout, bounds and the sticky failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/field_io.h"
#include "core/memory_stream.h"
#include "tests/support/test_streams.h"

// The fields add up to 22 bytes: 1 + 2 + 4 + 4, then 3 for each of the two short texts, 4 for the
// length of the empty text32 and 1 for the flag.
TEST(FieldIo, WritesFieldsLittleEndianInOrder) {
  MemoryStream s;
  FieldWriter w(s);
  w.u8(0x01).u16(0x0302).u32(0x07060504).f32(1.0f).text8("ab").text16("c").text32("").flag8(true);
  ASSERT_TRUE(w);
  // The explicit length keeps the zero bytes, since a string built from the bare literal would end
  // at the first one. The literals split before "ab" and "c" because a hex escape would take those
  // letters as further digits.
  const std::string expected(
      "\x01"                  // u8
      "\x02\x03"              // u16
      "\x04\x05\x06\x07"      // u32
      "\x00\x00\x80\x3f"      // f32 1.0
      "\x02" "ab"             // text8
      "\x01\x00" "c"          // text16
      "\x00\x00\x00\x00"      // text32, empty
      "\x01",                 // flag8
      22);
  EXPECT_EQ(22, w.result());
  EXPECT_EQ(expected, streamBytes(s));
}

TEST(FieldIo, ReadsWhatTheWriterWrote) {
  MemoryStream s;
    // Sixteen bytes: 7 for the integers, 1 + 3 for the text8 and 4 + 1 for the text32, whose
    // length of 1 is within the limit of 4 passed below.
    fillStream(s, std::string("\x01\x02\x03\x04\x05\x06\x07\x03xyz\x01\x00\x00\x00q", 16));
  FieldReader r(s);
  uint8_t a = 0;
  uint16_t b = 0;
  uint32_t c = 0;
  std::string t, u;
  r.u8(a).u16(b).u32(c).text8(t).text32(u, 4);
  ASSERT_TRUE(r);
  EXPECT_EQ(0x01, a);
  EXPECT_EQ(0x0302, b);
  EXPECT_EQ(0x07060504u, c);
  EXPECT_EQ("xyz", t);
  EXPECT_EQ("q", u);
  EXPECT_EQ(16, r.result());
}

TEST(FieldIo, AFailureSticksAndLaterFieldsLeaveTheirTargets) {
  MemoryStream s;
    fillStream(s, std::string("\x01\x02", 2));
  FieldReader r(s);
  uint32_t big = 7;
  uint8_t small = 9;
  // The u32 needs four bytes and finds two, so the reader fails and the u8 after it is skipped.
  // What the failing field leaves in its own target is not checked here.
  r.u32(big).u8(small);
  EXPECT_FALSE(r);
  EXPECT_LT(r.result(), 0);
  EXPECT_EQ(9, small);
}

// Each text is a two-byte length and its characters. The maximum is inclusive: length 3 passes
// with max 3 and fails with max 2. A refused text leaves the target string as it was.
TEST(FieldIo, TextsAreBoundedByTheirFieldAndTheBytesPresent) {
  struct Case {
    std::string bytes;
    size_t max;
    bool ok;
  } cases[] = {
      {std::string("\x03\x00" "abc", 5), 3, true},
      {std::string("\x03\x00" "abc", 5), 2, false},        // longer than its field
      {std::string("\x05\x00" "abc", 5), 127, false},      // longer than the data
      {std::string("\xff\xff", 2), 65535, false},          // claims 64 KiB, holds none
      {std::string("\x00\x00", 2), 0, true},
  };
  for (const Case& c : cases) {
    MemoryStream s;
    fillStream(s, c.bytes);
    FieldReader r(s);
    std::string text = "unchanged";
    r.text16(text, c.max);
    EXPECT_EQ(c.ok, bool(r)) << c.max;
    if (!c.ok) {
      EXPECT_EQ("unchanged", text);
    }
  }
}

TEST(FieldIo, CountsAreBoundedByTheRemainingBytesAndALimit) {
  struct Case {
    uint32_t count;
    int32_t elementBytes;
    uint32_t limit;
    bool ok;
  } cases[] = {
      {2, 4, UINT32_MAX, true},   // 8 bytes follow
      {3, 4, UINT32_MAX, false},  // 12 needed
      {2, 4, 1, false},           // over the limit
      {0xFFFFFFFF, 1, UINT32_MAX, false},
      {100, 0, UINT32_MAX, true},  // elements of no minimal size
  };
  for (const Case& c : cases) {
    // Four bytes of count, then eight of data: 2 elements of 4 bytes just fit, 3 do not. With an
    // element size of 0 the remaining bytes set no bound, so 100 passes.
    std::string bytes(4 + 8, '\0');
    std::memcpy(&bytes[0], &c.count, 4);
    MemoryStream s;
    fillStream(s, bytes);
    FieldReader r(s);
    uint32_t n = 77;
    r.count(n, c.elementBytes, c.limit);
    EXPECT_EQ(c.ok, bool(r)) << c.count;
    EXPECT_EQ(c.ok ? c.count : 77u, n);
  }
}

TEST(FieldIo, NestedResultsAndChecksFold) {
  MemoryStream s;
  FieldWriter w(s);
  // add folds a nested result into the total without writing. The -3 replaces the total instead of
  // giving 5 - 3 = 2, and the u8 after it is skipped.
  w.add(5).add(-3).u8(1);
  EXPECT_EQ(-3, w.result());
  EXPECT_EQ(0, s.size());

  MemoryStream t;
    fillStream(t, "abcd");
  FieldReader r(t);
  uint16_t v = 0;
  // "ab" read little-endian is 0x6261. The condition sees the value u16 has just stored because
  // C++17 evaluates the call chain before check's argument.
  r.u16(v).check(v == 0x6261).u16(v);
  EXPECT_TRUE(r);
  r.check(false);
  EXPECT_FALSE(r);
}

namespace {

// A stream that is not in memory for the reader and writer: bytes in a
// string, at most `limit` of them, short counts past it.
class LimitedStream : public DataStream {
 public:
  explicit LimitedStream(int32_t limit) : m_limit(limit) {}
  // Agrees to any size without testing the limit, so a lack of room shows up in the short count
  // from write.
  bool reserve(int32_t) override { return true; }
  int32_t write(const void* buf, int32_t n) override {
    if (!buf || n <= 0) return 0;
    // With limit 5 and position 3, a write of 4 bytes takes 2. The inner max keeps the room from
    // going negative.
    const int32_t take = std::min(n, std::max(0, m_limit - m_position));
    if (int32_t(bytes.size()) < m_position + take) bytes.resize(size_t(m_position + take));
    std::memcpy(&bytes[size_t(m_position)], buf, size_t(take));
    m_position += take;
    return take;
  }
  int32_t read(void* buf, int32_t n) override {
    // At the end a read is an error, not a count of 0. Before the end it gives what is left, which
    // may be less than asked.
    if (!buf || n < 0 || m_position >= int32_t(bytes.size())) return -1;
    const int32_t take = std::min(n, int32_t(bytes.size()) - m_position);
    std::memcpy(buf, bytes.data() + m_position, size_t(take));
    m_position += take;
    return take;
  }
  int32_t tell() override { return m_position; }
  bool seekTo(int32_t p) override {
    if (p < 0 || p > int32_t(bytes.size())) return false;
    m_position = p;
    return true;
  }
  int32_t size() override { return int32_t(bytes.size()); }
  std::string bytes;

 private:
  int32_t m_limit;
  int32_t m_position = 0;
};

struct FieldRecord {
  uint8_t a = 0;
  uint32_t b = 0;
  double c = 0.0;
  std::string d;
  uint16_t e = 0;
};

int32_t writeRecord(DataStream& s, const FieldRecord& v) {
  FieldWriter w(s);
  w.u8(v.a).u32(v.b).f64(v.c).text16(v.d).u16(v.e);
  return w.result();
}

// Fields must be read in the order writeRecord writes them, since the bytes carry no tags.
int32_t readRecord(DataStream& s, FieldRecord& v) {
  FieldReader r(s);
  r.u8(v.a).u32(v.b).f64(v.c).text16(v.d, 64).u16(v.e);
  return r.result();
}

}  // namespace

// Memory streams take a direct path for whole fields; every other stream,
// and a memory stream whose field does not fit, goes through the stream's
// own calls. Both must give the same bytes, results and values, also when
// the room ends inside a field.
TEST(FieldIo, MemoryStreamsAndOtherStreamsAgreeFieldForField) {
  const FieldRecord full{7, 0x01020304u, 2.5, "name", 0xBEEF};
  LimitedStream reference(1 << 20);
  const int32_t total = writeRecord(reference, full);
  ASSERT_EQ(total, 1 + 4 + 8 + 2 + 4 + 2);

  MemoryStream owned;
  EXPECT_EQ(writeRecord(owned, full), total);
  EXPECT_EQ(streamBytes(owned), reference.bytes);

  for (int32_t room = 0; room <= total; ++room) {
    LimitedStream limited(room);
    // The filler exposes bytes that were never written. The comparison below needs even the cut
    // field's leading bytes: with room 3 the u8 takes one byte and the u32 two, giving 7, 4, 3 on
    // both paths.
    std::string buffer(size_t(room), '\x55');
    MemoryStream borrowed(room ? &buffer[0] : nullptr, room);
    const int32_t viaStream = writeRecord(limited, full);
    EXPECT_EQ(writeRecord(borrowed, full), viaStream) << room;
    EXPECT_EQ(viaStream >= 0, room == total) << room;
    EXPECT_EQ(buffer, limited.bytes.substr(0, size_t(room))) << room;

    // Reading a record cut after `room` bytes.
    LimitedStream cutStream(1 << 20);
    cutStream.bytes = reference.bytes.substr(0, size_t(room));
    MemoryStream cutMemory;
    fillStream(cutMemory, cutStream.bytes);
    FieldRecord fromStream, fromMemory;
    const int32_t readStream = readRecord(cutStream, fromStream);
    EXPECT_EQ(readRecord(cutMemory, fromMemory), readStream) << room;
    EXPECT_EQ(readStream >= 0, room == total) << room;
    // Compared after failures too. Both records start from the same defaults, so the two paths
    // must agree on fields never reached and on the target of the field that was cut.
    EXPECT_EQ(fromMemory.a, fromStream.a);
    EXPECT_EQ(fromMemory.b, fromStream.b);
    EXPECT_EQ(fromMemory.c, fromStream.c);
    EXPECT_EQ(fromMemory.d, fromStream.d);
    EXPECT_EQ(fromMemory.e, fromStream.e);
    if (room == total) {
      EXPECT_EQ(fromMemory.d, "name");
      EXPECT_EQ(fromMemory.e, 0xBEEF);
    }
  }
}

TEST(FieldIo, AWriterRefusesATextItsPrefixCannotState) {
  MemoryStream s;
  FieldWriter w(s);
  // A one-byte prefix can state at most 255. The refusal comes before any output, so no prefix is
  // left behind without its text.
  w.text8(std::string(256, 'x'));
  EXPECT_FALSE(w);
  EXPECT_EQ(0, s.size());
}

TEST(FieldIo, APackWritesTheBytesOfItsFieldsInOnePiece) {
  MemoryStream s;
  FieldWriter w(s);
  // The capacity of 21 is one more than the 20 bytes packed, and put writes just the packed ones.
  // The total of 21 checked below includes the leading 0xEE.
  FieldPack<21> p;
  p.u8(0x01).u16(0x0302).u32(0x07060504).f32(1.0f).flag8(true).u64(0x0F0E0D0C0B0A0908ull);
  ASSERT_FALSE(p.overflowed());
  EXPECT_EQ(20, p.size());
  w.u8(0xEE).put(p);
  ASSERT_TRUE(w);
  EXPECT_EQ(21, w.result());
  const std::string expected(
      "\xEE"                                // written by the writer itself
      "\x01"                                // u8
      "\x02\x03"                            // u16
      "\x04\x05\x06\x07"                    // u32
      "\x00\x00\x80\x3f"                    // f32 1.0
      "\x01"                                // flag8
      "\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F",  // u64
      21);
  EXPECT_EQ(expected, streamBytes(s));

  // The same fields one by one give the same bytes.
  MemoryStream one;
  FieldWriter single(one);
  single.u8(0xEE).u8(0x01).u16(0x0302).u32(0x07060504).f32(1.0f).flag8(true).u64(
      0x0F0E0D0C0B0A0908ull);
  EXPECT_EQ(expected, streamBytes(one));
}

TEST(FieldIo, APackThatOverflowsFailsTheWriterAndWritesNothing) {
  MemoryStream s;
  FieldWriter w(s);
  FieldPack<5> p;
  // The u32 fills 4 of the 5 bytes and the u16 does not fit in the last one. The pack keeps size 4
  // rather than taking half a field, and put then refuses even those 4 bytes.
  p.u32(1).u16(2);
  EXPECT_TRUE(p.overflowed());
  EXPECT_EQ(4, p.size());
  w.put(p);
  EXPECT_FALSE(w);
  EXPECT_EQ(0, s.size());
}

TEST(FieldIo, AnUnpackTakesItsBytesAtOnceOrFailsTheReader) {
  struct Case {
    std::string bytes;
    bool whole;
  };
  // Twelve bytes: 1 + 2 + 4 + 4 + 1. The last byte is 2, not 1, and must still read as a true
  // flag.
  const std::string record("\x01\x02\x03\x04\x05\x06\x07\x00\x00\x80\x3f\x02", 12);
  const Case cases[] = {{record, true}, {record + "tail", true}, {record.substr(0, 11), false},
                        {std::string(), false}};
  for (const Case& c : cases) {
    MemoryStream s;
    fillStream(s, c.bytes);
    FieldReader r(s);
    uint8_t a = 9;
    uint16_t b = 9;
    uint32_t d = 9;
    float f = 9.0f;
    bool flag = false;
    {
      FieldUnpack<12> u(r);
      u.u8(a).u16(b).u32(d).f32(f).flag8(flag);
    }
    ASSERT_EQ(c.whole, bool(r)) << c.bytes.size();
    if (c.whole) {
      EXPECT_EQ(12, r.result());
      EXPECT_EQ(0x01, a);
      EXPECT_EQ(0x0302, b);
      EXPECT_EQ(0x07060504u, d);
      EXPECT_EQ(1.0f, f);
      EXPECT_TRUE(flag);
    } else {
      // A record cut short hands out no field.
      EXPECT_EQ(9, a);
      EXPECT_EQ(9, b);
      EXPECT_EQ(9u, d);
      EXPECT_EQ(9.0f, f);
      EXPECT_FALSE(flag);
    }
  }

  // Asking for more fields than were taken fails the reader.
  MemoryStream s;
  fillStream(s, record);
  FieldReader r(s);
  // The unpack holds 4 bytes, all used by the u32. The u8 fails although the stream has 8 more,
  // because an unpack does not go back to the reader for them.
  FieldUnpack<4> u(r);
  uint32_t first = 0;
  uint8_t beyond = 7;
  u.u32(first).u8(beyond);
  EXPECT_FALSE(r);
  EXPECT_EQ(0x04030201u, first);
  EXPECT_EQ(7, beyond);
}
