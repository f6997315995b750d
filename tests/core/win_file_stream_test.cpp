// File streams: opening, reads at the end, short reads, seeks, writes and
// preallocation.
#include "core/win_file_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

TEST(WinFileStream, OpenMissingFileGivesNull) {
  TempDir dir;
  // A failed open is reported by a null pointer, which is why the other tests assert on the stream
  // before they use it.
  EXPECT_EQ(WinFileStream::openFileForRead(dir.enginePath("missing.bin")), nullptr);
}

TEST(WinFileStream, WriteThenRead) {
  TempDir dir;
  {
    // The inner block ends the stream's life, so the file is closed before its content is read
    // back.
    auto out = WinFileStream::openFileForWrite(dir.enginePath("a.bin"));
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->writable());
    EXPECT_EQ(out->write("hello world", 11), 11);
    // A null source writes nothing and returns 0; the position below stays at 11.
    EXPECT_EQ(out->write(nullptr, 3), 0);
    EXPECT_EQ(out->tell(), 11);
    EXPECT_EQ(out->size(), 11);
    out->flush();
  }
  EXPECT_EQ(dir.readFile("a.bin"), "hello world");

  auto in = WinFileStream::openFileForRead(dir.enginePath("a.bin"));
  ASSERT_NE(in, nullptr);
  EXPECT_FALSE(in->writable());
  EXPECT_EQ(in->size(), 11);
  char buf[16] = {};
  EXPECT_EQ(in->read(buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(in->read(buf, 16), 6);  // a short read gives what is left
  EXPECT_EQ(std::string(buf, 6), " world");
  EXPECT_EQ(in->read(buf, 1), 0);   // the end of a file reads as 0, not -1
  EXPECT_EQ(in->write("x", 1), 0);  // a read-only stream writes nothing
}

TEST(WinFileStream, OpenForWriteTruncates) {
  TempDir dir;
  dir.writeFile("t.bin", "old content");
  {
    auto out = WinFileStream::openFileForWrite(dir.enginePath("t.bin"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->size(), 0);
    // Three bytes over the old eleven would leave "new content" if opening had not emptied the
    // file.
    EXPECT_EQ(out->write("new", 3), 3);
  }
  EXPECT_EQ(dir.readFile("t.bin"), "new");
}

TEST(WinFileStream, ShortValueReadsFail) {
  TempDir dir;
  // The length is given because the text holds zero bytes; without it the string would end after
  // the first byte.
  dir.writeFile("v.bin", std::string("\x01\x00\x00\x00\x02\x00", 6));
  auto in = WinFileStream::openFileForRead(dir.enginePath("v.bin"));
  ASSERT_NE(in, nullptr);
  uint32_t v = 0;
  // The four bytes 01 00 00 00 are read with the lowest byte first, which gives 1.
  EXPECT_EQ(in->readValue(v), 4);
  EXPECT_EQ(v, 1u);
  // Unlike read, which returns what is left, a value read is all or nothing: a partial value gives
  // -1.
  EXPECT_EQ(in->readValue(v), -1);  // two bytes left: not a u32
  // The position is set outright, so the next check does not depend on where the failed read left
  // it.
  ASSERT_TRUE(in->seekTo(6));
  EXPECT_EQ(in->readValue(v), -1);  // at the end
  std::string s;
  EXPECT_EQ(in->readString8(s), -1);
}

TEST(WinFileStream, SeeksStayInsideTheFile) {
  TempDir dir;
  dir.writeFile("s.bin", "0123456789");
  auto in = WinFileStream::openFileForRead(dir.enginePath("s.bin"));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->seek(0, 2), 0);
  EXPECT_EQ(in->tell(), 10);
  // With origin 2 the offset counts back from the end, so 4 gives 10 - 4 = 6. This is the opposite
  // sign to fseek, where a positive offset goes past the end.
  EXPECT_EQ(in->seek(4, 2), 0);
  EXPECT_EQ(in->tell(), 6);
  char c = 0;
  EXPECT_EQ(in->read(&c, 1), 1);
  EXPECT_EQ(c, '6');
  // Origin 1 is relative to the current position. Reading one byte at 6 moved it to 7, and 7 - 2 =
  // 5.
  EXPECT_EQ(in->seek(-2, 1), 0);
  EXPECT_EQ(in->tell(), 5);
  // The end itself, 10, is a valid position, but 11 is not. A refused seek leaves the position at
  // 5, as checked below.
  EXPECT_EQ(in->seek(11, 0), -1);
  EXPECT_EQ(in->seek(-1, 0), -1);
  EXPECT_FALSE(in->seekTo(11));
  EXPECT_EQ(in->tell(), 5);
  EXPECT_EQ(in->seekRange(1, 2, 2, 4), 0);
  EXPECT_EQ(in->tell(), 5);

  // Reading at an offset does not disturb the sequential position, which is still 5 afterwards.
  in->readAt(8, &c, 1);
  EXPECT_EQ(c, '8');
  EXPECT_EQ(in->tell(), 5);
}

TEST(WinFileStream, WriteAtPatchesAHeader) {
  TempDir dir;
  {
    auto out = WinFileStream::openFileForWrite(dir.enginePath("h.bin"));
    ASSERT_NE(out, nullptr);
    // Four bytes are set aside for a header that is filled in once the body is written.
    ASSERT_EQ(out->writeValue(uint32_t(0)), 4);
    ASSERT_EQ(out->write("body", 4), 4);
    out->writeAt(0, "HEAD", 4);
    // The patch at 0 leaves the position at the end, so further writes would follow the body.
    EXPECT_EQ(out->tell(), 8);
    out->writeAt(9, "X", 1);  // past the end: refused
    EXPECT_EQ(out->size(), 8);
  }
  EXPECT_EQ(dir.readFile("h.bin"), "HEADbody");
}

TEST(WinFileStream, Preallocate) {
  TempDir dir;
  // Size 0 is a valid request: it succeeds and leaves an empty file.
  const int32_t sizes[] = {0, 5000, 4096, 1};
  for (int32_t n : sizes) {
    std::string name = "p" + std::to_string(n) + ".bin";
    {
      auto out = WinFileStream::openFileForWrite(dir.enginePath(name));
      ASSERT_NE(out, nullptr);
      EXPECT_TRUE(out->reserve(n));
      // The position ends up behind the reserved bytes, so a caller who wants to fill them must
      // seek back first.
      EXPECT_EQ(out->tell(), n);
      EXPECT_EQ(out->size(), n);
    }
    EXPECT_EQ(dir.readFile(name), std::string(size_t(n), '\0')) << n;
  }

  // Preallocating starts at the beginning and writes over what is there.
  {
    auto out = WinFileStream::openFileForWrite(dir.enginePath("q.bin"));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->write("abcdef", 6), 6);
    // The position was 6, yet the zeros go to bytes 0 to 2 and the position becomes 3. Called
    // after data has been written, this destroys the start of it, while "def" behind the range
    // survives.
    EXPECT_TRUE(out->preallocate(3));
    EXPECT_EQ(out->tell(), 3);
  }
  // The explicit length keeps the leading zero bytes in the expected string.
  EXPECT_EQ(dir.readFile("q.bin"), std::string("\0\0\0def", 6));
}

// A written stream flushes to the disk on demand; writing after the flush
// keeps the bytes (the close flushes them again); a read stream refuses.
TEST(WinFileStream, FlushToDiskKeepsWhatWasWritten) {
  TempDir dir;
  {
    auto out = WinFileStream::openFileForWrite(dir.enginePath("f.bin"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->write("abc", 3), 3);
    EXPECT_TRUE(out->flushToDisk());
    // The flush does not move the position, so these bytes follow "abc".
    EXPECT_EQ(out->write("de", 2), 2);
  }
  EXPECT_EQ(dir.readFile("f.bin"), "abcde");
  auto in = WinFileStream::openFileForRead(dir.enginePath("f.bin"));
  ASSERT_NE(in, nullptr);
  EXPECT_FALSE(in->flushToDisk());
}

}  // namespace
