// Memory streams: owned and borrowed buffers, growth, reads at the end and
// seeks that stay inside the data.
#include "core/memory_stream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "tests/support/test_support.h"

namespace {

std::string content(MemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.size()));
}

TEST(MemoryStream, Constructions) {
  MemoryStream empty;
  EXPECT_EQ(empty.size(), 0);
  EXPECT_EQ(empty.capacity(), 0);
  EXPECT_TRUE(empty.ownsBuffer());
  EXPECT_EQ(empty.buffer(), nullptr);

  MemoryStream sized(10);
  EXPECT_EQ(sized.size(), 10);
  EXPECT_EQ(sized.capacity(), 10);
  EXPECT_EQ(sized.tell(), 0);
  EXPECT_TRUE(sized.ownsBuffer());
  ASSERT_NE(sized.buffer(), nullptr);

  char bytes[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  MemoryStream wrap(bytes, 6);
  EXPECT_FALSE(wrap.ownsBuffer());
  EXPECT_EQ(wrap.size(), 6);
  EXPECT_EQ(wrap.tell(), 0);
  EXPECT_EQ(wrap.buffer(), reinterpret_cast<uint8_t*>(bytes));

  MemoryStream wrapNull(nullptr, 6);
  EXPECT_EQ(wrapNull.size(), 0);
  MemoryStream wrapNegative(bytes, -3);
  EXPECT_EQ(wrapNegative.size(), 0);
  MemoryStream sizedNegative(-5);
  EXPECT_EQ(sizedNegative.size(), 0);
  EXPECT_EQ(sizedNegative.buffer(), nullptr);
}

TEST(MemoryStream, ReserveRoundsUpToPages) {
  MemoryStream s;
  ASSERT_TRUE(s.reserve(1));
  EXPECT_EQ(s.capacity(), 4096);
  EXPECT_EQ(s.size(), 0);

  ASSERT_EQ(s.write("abc", 3), 3);
  ASSERT_TRUE(s.reserve(4094));  // 3 + 4094 = 4097
  EXPECT_EQ(s.capacity(), 8192);
  EXPECT_EQ(content(s), "abc");  // content copied into the new block

  ASSERT_TRUE(s.reserve(0));
  EXPECT_EQ(s.capacity(), 4096);
  EXPECT_EQ(content(s), "abc");
}

TEST(MemoryStream, ReserveFailureKeepsBuffer) {
  LogCapture log;
  MemoryStream s;
  ASSERT_EQ(s.write("xyz", 3), 3);
  const uint8_t* before = s.buffer();
  EXPECT_FALSE(s.reserve(INT_MAX));
  EXPECT_TRUE(log.has("Can't allocate reserved memory stream buffer up to 2147487744"));
  EXPECT_EQ(s.buffer(), before);
  EXPECT_EQ(content(s), "xyz");

  // A write that cannot grow the stream fails and keeps the content.
  EXPECT_EQ(s.write("abc", INT_MAX - 1), -1);
  EXPECT_EQ(content(s), "xyz");
  EXPECT_EQ(s.tell(), 3);
}

TEST(MemoryStream, BorrowedBufferNeverGrows) {
  char bytes[6] = {};
  MemoryStream s(bytes, 6);
  EXPECT_FALSE(s.reserve(10));
  EXPECT_EQ(s.buffer(), reinterpret_cast<uint8_t*>(bytes));
}

TEST(MemoryStream, WriteOwnedGrowsPastSize) {
  MemoryStream s;
  ASSERT_EQ(s.write("abcdef", 6), 6);
  ASSERT_EQ(s.seek(4, 0), 0);
  EXPECT_EQ(s.write("0123456789", 10), 10);
  EXPECT_EQ(s.size(), 14);
  EXPECT_EQ(s.tell(), 14);
  EXPECT_EQ(content(s), "abcd0123456789");

  // Writing inside the data overwrites without changing the size.
  ASSERT_EQ(s.seek(1, 0), 0);
  EXPECT_EQ(s.write("XY", 2), 2);
  EXPECT_EQ(s.size(), 14);
  EXPECT_EQ(content(s), "aXYd0123456789");
}

// A stream filled field by field (a saved game's body without a reserve)
// must not copy its whole content again every few kilobytes: the buffer
// moves only a handful of times, and the content stays intact.
TEST(MemoryStream, FillingFieldByFieldGrowsGeometrically) {
  MemoryStream s;
  const uint8_t* last = s.buffer();
  int moves = 0;
  for (uint32_t i = 0; i < 256 * 1024; ++i) {
    ASSERT_EQ(s.write(&i, 4), 4);
    if (s.buffer() != last) {
      ++moves;
      last = s.buffer();
    }
  }
  EXPECT_EQ(s.size(), 1024 * 1024);
  EXPECT_LE(moves, 12);
  EXPECT_GE(s.capacity(), s.size());
  uint32_t probe = 0;
  std::memcpy(&probe, s.buffer() + 4 * 123457, 4);
  EXPECT_EQ(probe, 123457u);
}

TEST(MemoryStream, WriteBorrowedIsCutAtTheEnd) {
  char bytes[7] = "abcdef";
  MemoryStream s(bytes, 6);
  ASSERT_EQ(s.seek(4, 0), 0);
  EXPECT_EQ(s.write("0123456789", 10), 2);
  EXPECT_EQ(s.size(), 6);
  EXPECT_EQ(s.tell(), 6);
  EXPECT_STREQ(bytes, "abcd01");
  EXPECT_EQ(s.write("z", 1), 0);  // at the end nothing is written
  EXPECT_STREQ(bytes, "abcd01");
}

TEST(MemoryStream, WriteOfNothing) {
  MemoryStream s;
  EXPECT_EQ(s.write(nullptr, 5), 0);
  EXPECT_EQ(s.write("a", 0), 0);
  EXPECT_EQ(s.write("a", -1), 0);
  EXPECT_EQ(s.size(), 0);
}

TEST(MemoryStream, Reads) {
  const char bytes[] = "hello";
  MemoryStream s(bytes, 5);
  char out[8] = {};
  EXPECT_EQ(s.read(nullptr, 2), -1);
  EXPECT_EQ(s.read(out, 0), 0);
  EXPECT_EQ(s.read(out, 2), 2);
  EXPECT_EQ(std::string(out, 2), "he");
  EXPECT_EQ(s.read(out, 8), 3);  // a short read gives what is left
  EXPECT_EQ(std::string(out, 3), "llo");
  EXPECT_EQ(s.tell(), 5);
  EXPECT_EQ(s.read(out, 1), -1);  // end of data
  EXPECT_EQ(s.read(out, 0), -1);

  MemoryStream empty;
  EXPECT_EQ(empty.read(out, 1), -1);
}

struct SeekCase {
  int32_t start;
  int32_t offset;
  int origin;
  int32_t result;
  int32_t position;
};

TEST(MemoryStream, SeekStaysInsideTheData) {
  const SeekCase cases[] = {
      {3, 0, 2, 0, 10},            // to the end
      {3, 4, 2, 0, 6},             // four bytes before the end
      {3, 10, 2, 0, 0},
      {3, 11, 2, -1, 3},           // before the start
      {3, -1, 2, -1, 3},           // past the end
      {3, 7, 0, 0, 7},
      {3, 10, 0, 0, 10},
      {3, 11, 0, -1, 3},
      {3, -1, 0, -1, 3},
      {3, 2, 1, 0, 5},
      {3, -3, 1, 0, 0},
      {3, -4, 1, -1, 3},
      {3, 8, 1, -1, 3},
      {3, INT_MAX, 1, -1, 3},      // no overflow of the sum
      {3, INT_MIN, 2, -1, 3},
      {3, 5, 7, 0, 3},             // unknown origin: nothing happens
  };
  for (const auto& c : cases) {
    MemoryStream s(10);
    ASSERT_TRUE(s.seekTo(c.start));
    EXPECT_EQ(s.seek(c.offset, c.origin), c.result)
        << "offset " << c.offset << " origin " << c.origin;
    EXPECT_EQ(s.tell(), c.position) << "offset " << c.offset << " origin " << c.origin;
  }
}

TEST(MemoryStream, SeekRange) {
  // The range of 4 bytes that begins at 2 in a stream of 10.
  const SeekCase cases[] = {
      {0, 1, 0, 0, 3},  {0, 0, 2, 0, 6}, {0, 1, 2, 0, 5},   {5, 2, 1, 0, 7},
      {0, 9, 0, -1, 0}, {0, -7, 2, -1, 0}, {0, 1, 3, 0, 0},
  };
  for (const auto& c : cases) {
    MemoryStream s(10);
    ASSERT_TRUE(s.seekTo(c.start));
    EXPECT_EQ(s.seekRange(c.offset, c.origin, 2, 4), c.result)
        << "offset " << c.offset << " origin " << c.origin;
    EXPECT_EQ(s.tell(), c.position) << "offset " << c.offset << " origin " << c.origin;
  }
}

TEST(MemoryStream, RefusedSeekNeverWritesPastTheBuffer) {
  MemoryStream s;
  ASSERT_EQ(s.write("abcd", 4), 4);
  EXPECT_FALSE(s.seekTo(100000));
  EXPECT_FALSE(s.seekTo(-1));
  EXPECT_EQ(s.tell(), 4);
  EXPECT_TRUE(s.seekTo(4));  // the end itself is a valid position
  EXPECT_EQ(s.write("e", 1), 1);
  EXPECT_EQ(content(s), "abcde");

  char bytes[4] = {'a', 'b', 'c', 'd'};
  MemoryStream wrap(bytes, 4);
  EXPECT_FALSE(wrap.seekTo(5));
  EXPECT_EQ(wrap.tell(), 0);
  char out = 0;
  EXPECT_EQ(wrap.read(&out, 1), 1);
  EXPECT_EQ(out, 'a');
}

TEST(MemoryStream, WriteAtAndReadAtKeepThePosition) {
  MemoryStream s;
  ASSERT_EQ(s.write("abcdef", 6), 6);
  ASSERT_TRUE(s.seekTo(2));
  s.writeAt(4, "XY", 2);
  EXPECT_EQ(s.tell(), 2);
  EXPECT_EQ(content(s), "abcdXY");
  s.writeAt(6, "Z", 1);  // appending at the end is allowed
  EXPECT_EQ(content(s), "abcdXYZ");
  s.writeAt(50, "Q", 1);  // outside: nothing happens
  EXPECT_EQ(content(s), "abcdXYZ");
  EXPECT_EQ(s.tell(), 2);

  char out[3] = {};
  s.readAt(1, out, 2);
  EXPECT_EQ(std::string(out, 2), "bc");
  EXPECT_EQ(s.tell(), 2);
  out[0] = '-';
  s.readAt(50, out, 1);
  EXPECT_EQ(out[0], '-');
  EXPECT_EQ(s.tell(), 2);
  s.flush();
  EXPECT_EQ(content(s), "abcdXYZ");
}

TEST(MemoryStream, ReleaseBufferEmptiesForRefill) {
  MemoryStream s;
  ASSERT_EQ(s.write("abc", 3), 3);
  s.releaseBuffer();
  EXPECT_EQ(s.size(), 0);
  EXPECT_EQ(s.tell(), 0);
  EXPECT_EQ(s.capacity(), 0);
  EXPECT_EQ(s.buffer(), nullptr);
  EXPECT_EQ(s.write("xy", 2), 2);
  EXPECT_EQ(content(s), "xy");

  // A borrowed buffer is dropped, not freed, and the stream becomes owned.
  char bytes[3] = {'1', '2', '3'};
  MemoryStream wrap(bytes, 3);
  wrap.releaseBuffer();
  EXPECT_EQ(wrap.size(), 0);
  EXPECT_TRUE(wrap.ownsBuffer());
  EXPECT_EQ(wrap.write("q", 1), 1);
  EXPECT_EQ(bytes[0], '1');
}

TEST(MemoryStream, AssignReplacesTheContentByACopy) {
  MemoryStream s;
  ASSERT_EQ(s.write("old content", 11), 11);
  const char fresh[] = "new";
  ASSERT_TRUE(s.assign(fresh, 3));
  EXPECT_EQ(content(s), "new");
  EXPECT_EQ(s.tell(), 0);
  EXPECT_EQ(s.capacity(), 3);
  EXPECT_NE(s.buffer(), reinterpret_cast<const uint8_t*>(fresh));
  EXPECT_EQ(s.write("!", 1), 1);  // an owned buffer grows on
  EXPECT_EQ(content(s), "!ew");

  // A borrowed buffer is left as it was; the stream owns its copy.
  char bytes[4] = {'w', 'x', 'y', 'z'};
  MemoryStream wrap(bytes, 4);
  ASSERT_TRUE(wrap.assign(bytes + 1, 2));
  EXPECT_TRUE(wrap.ownsBuffer());
  ASSERT_EQ(wrap.write("ab", 2), 2);
  EXPECT_EQ(content(wrap), "ab");
  EXPECT_EQ(std::string(bytes, 4), "wxyz");

  ASSERT_TRUE(s.assign(fresh, 0));
  EXPECT_EQ(s.size(), 0);
  EXPECT_EQ(s.buffer(), nullptr);
  EXPECT_FALSE(s.assign(nullptr, 5));
  EXPECT_EQ(s.size(), 0);
}

TEST(MemoryStream, DetachBuffer) {
  MemoryStream s;
  ASSERT_EQ(s.write("abc", 3), 3);
  uint8_t* block = s.detachBuffer();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "abc", 3), 0);
  EXPECT_EQ(s.size(), 0);
  EXPECT_EQ(s.buffer(), nullptr);
  delete[] block;

  char bytes[2] = {};
  MemoryStream wrap(bytes, 2);
  EXPECT_EQ(wrap.detachBuffer(), nullptr);
  EXPECT_EQ(wrap.size(), 2);
}

}  // namespace

TEST(MemoryStream, TruncateKeepsAnOwnedBufferForTheNextFill) {
  MemoryStream s;
  ASSERT_TRUE(s.reserve(10000));
  ASSERT_EQ(s.write("abcdef", 6), 6);
  const uint8_t* before = s.buffer();
  const int32_t capacity = s.capacity();
  s.truncate();
  EXPECT_EQ(s.size(), 0);
  EXPECT_EQ(s.tell(), 0);
  EXPECT_EQ(s.buffer(), before);
  EXPECT_EQ(s.capacity(), capacity);
  ASSERT_EQ(s.write("xy", 2), 2);
  EXPECT_EQ(content(s), "xy");
  EXPECT_EQ(s.buffer(), before);

  // A borrowed buffer is let go, not written into by the next fill.
  char bytes[3] = {'1', '2', '3'};
  MemoryStream wrap(bytes, 3);
  wrap.truncate();
  EXPECT_EQ(wrap.size(), 0);
  EXPECT_TRUE(wrap.ownsBuffer());
  ASSERT_EQ(wrap.write("q", 1), 1);
  EXPECT_EQ(bytes[0], '1');
}

TEST(MemoryStream, ResizeOwnedReusesABufferThatHoldsTheSize) {
  MemoryStream s;
  ASSERT_TRUE(s.resizeOwned(64));
  EXPECT_EQ(s.size(), 64);
  EXPECT_EQ(s.tell(), 0);
  const uint8_t* first = s.buffer();
  std::memcpy(s.buffer(), "hello", 5);
  ASSERT_TRUE(s.seekTo(10));

  // Smaller or equal: the same block, position back at 0.
  ASSERT_TRUE(s.resizeOwned(5));
  EXPECT_EQ(s.buffer(), first);
  EXPECT_EQ(s.tell(), 0);
  EXPECT_EQ(content(s), "hello");
  ASSERT_TRUE(s.resizeOwned(64));
  EXPECT_EQ(s.buffer(), first);

  // Larger: a new block of exactly that size.
  ASSERT_TRUE(s.resizeOwned(65));
  EXPECT_EQ(s.size(), 65);
  EXPECT_EQ(s.capacity(), 65);

  ASSERT_TRUE(s.resizeOwned(0));
  EXPECT_EQ(s.size(), 0);
  ASSERT_TRUE(s.resizeOwned(-4));
  EXPECT_EQ(s.size(), 0);

  // A borrowed buffer is never written: the stream takes a block of its own.
  char bytes[8] = {};
  MemoryStream wrap(bytes, 8);
  ASSERT_TRUE(wrap.resizeOwned(4));
  EXPECT_TRUE(wrap.ownsBuffer());
  EXPECT_NE(wrap.buffer(), reinterpret_cast<uint8_t*>(bytes));
  EXPECT_EQ(wrap.size(), 4);
}
