/*
 * Writes memory streams out as blocks, reads them back, and checks what the reader makes of
 * headers and lengths that disagree. A block is nine header bytes (a flag, then the stored and the
 * uncompressed length, low byte first) and a body; content without a header is bare. The helpers
 * build content, blocks and hand-made headers, and the tests compare result, target content and
 * source position. The length argument steers readBlock: 0 leaves it to the header, -1 stands for
 * the whole source, and a known length has to equal header plus body for the header to count.
 */
#include "core/compressed_block.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/win_file_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"

namespace {

// Within each hundred the pattern repeats after 13 bytes, so deflate shrinks it, and i / 100 sets
// the hundreds apart. At i = 250 the byte is 1750 % 13 + 2 = 8 + 2 = 10.
std::vector<uint8_t> sampleContent(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 7) % 13 + (i / 100));
  return v;
}

// Copies size() bytes from the start of the buffer, whatever the position. The copy outlives later
// changes of the stream, which the tests need when they pack in place.
std::vector<uint8_t> bytesOf(MemoryStream& s) {
  return std::vector<uint8_t>(s.buffer(), s.buffer() + s.size());
}

void fill(MemoryStream& s, const std::vector<uint8_t>& bytes) {
  s.releaseBuffer();
  s.write(bytes.data(), int32_t(bytes.size()));
  s.seekTo(0);
}

// A block written through writeBlock into a fresh stream.
std::vector<uint8_t> makeBlock(const std::vector<uint8_t>& content, bool compressed) {
  MemoryStream in;
  fill(in, content);
  MemoryStream out;
  EXPECT_GE(in.writeBlock(out, compressed, 6), 0);
  return bytesOf(out);
}

// Puts the lengths down low byte first, so 5000 (0x1388) becomes 88 13 00 00. Nothing ties them to
// a body, which lets a caller state false ones.
std::vector<uint8_t> header(uint8_t flag, uint32_t stored, uint32_t uncompressed) {
  std::vector<uint8_t> h{flag};
  for (uint32_t v : {stored, uncompressed}) {
    for (int i = 0; i < 4; ++i) h.push_back(uint8_t(v >> (8 * i)));
  }
  return h;
}

}  // namespace

TEST(CompressedBlock, RoundTripAtLevel6WithExactLength) {
  auto content = sampleContent(5000);
  auto block = makeBlock(content, true);
  ASSERT_GT(block.size(), 9u);
  EXPECT_EQ(block[0], 1);
  EXPECT_LT(block.size(), content.size());

  MemoryStream source(block.data(), int32_t(block.size()));
  MemoryStream target;
  EXPECT_EQ(target.readBlock(false, source, int32_t(block.size())), int32_t(block.size()));
  EXPECT_EQ(bytesOf(target), content);
  EXPECT_EQ(target.tell(), 0);
}

TEST(CompressedBlock, LengthNotGivenOrWholeSourceReadsTheBlock) {
  auto content = sampleContent(3000);
  auto block = makeBlock(content, true);
  block.push_back(0xEE);  // something after the block in the same source
  for (int32_t length : {0, -1}) {
    MemoryStream source(block.data(), int32_t(block.size()));
    MemoryStream target;
    int32_t r = target.readBlock(false, source, length);
    // With length 0 the header alone says where the block ends, so the extra byte stays unread and
    // the source stops in front of it.
    if (length == 0) {
      EXPECT_EQ(r, int32_t(block.size() - 1));
      EXPECT_EQ(bytesOf(target), content);
      EXPECT_EQ(source.tell(), r);
    } else {
      // The whole source is one byte longer than the block: bare bytes.
      EXPECT_EQ(r, int32_t(block.size()));
      EXPECT_EQ(bytesOf(target), block);
    }
  }
}

TEST(CompressedBlock, LengthOneByteTooLongGivesBareBytesHeaderIncluded) {
  auto block = makeBlock(sampleContent(2000), true);
  block.push_back(0x42);
  MemoryStream source(block.data(), int32_t(block.size()));
  MemoryStream target;
  // The header accounts for one byte less than the length given. That mismatch isn't an error: the
  // input is taken for content that merely starts with a 1, and all of it is returned.
  EXPECT_EQ(target.readBlock(false, source, int32_t(block.size())), int32_t(block.size()));
  EXPECT_EQ(bytesOf(target), block);
}

TEST(CompressedBlock, ShortKnownLengthIsBareEvenWithFlagOne) {
  std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6, 7};
  MemoryStream source(bytes.data(), int32_t(bytes.size()));
  MemoryStream target;
  // Five bytes can't hold a nine-byte header, so the leading 1 isn't taken for a flag.
  EXPECT_EQ(target.readBlock(false, source, 5), 5);
  EXPECT_EQ(bytesOf(target), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5));
  EXPECT_EQ(source.tell(), 5);
}

TEST(CompressedBlock, StoredBlockYieldsDataWithoutHeader) {
  std::vector<uint8_t> data{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'};
  // The uncompressed length of 999 disagrees with the 11 data bytes and has no effect: a stored
  // body is taken by its stored length, and the result is 9 + 11 = 20.
  auto block = header(0, uint32_t(data.size()), 999);
  block.insert(block.end(), data.begin(), data.end());
  MemoryStream source(block.data(), int32_t(block.size()));
  MemoryStream target;
  EXPECT_EQ(target.readBlock(false, source, int32_t(block.size())), int32_t(block.size()));
  EXPECT_EQ(bytesOf(target), data);
}

TEST(CompressedBlock, WritingWithoutCompressionIsTheBareContent) {
  auto content = sampleContent(700);
  EXPECT_EQ(makeBlock(content, false), content);
  // Bare bytes with a flag above 1 read back as they are.
  std::vector<uint8_t> bare{7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  MemoryStream source(bare.data(), int32_t(bare.size()));
  MemoryStream target;
  // Twelve bytes have room for a header, yet a first byte of 7 is neither of the two flags, so the
  // read falls back to bare bytes instead of failing.
  EXPECT_EQ(target.readBlock(false, source, -1), int32_t(bare.size()));
  EXPECT_EQ(bytesOf(target), bare);
}

TEST(CompressedBlock, InPlaceReadLeavesSourceBehindHeader) {
  auto content = sampleContent(4000);
  auto block = makeBlock(content, true);
  MemoryStream source(block.data(), int32_t(block.size()));
  MemoryStream target;
  // In place, the source moves over the header only and the result is 9, not the block's size. A
  // caller that wants what follows the block has to skip the body itself.
  EXPECT_EQ(target.readBlock(true, source, int32_t(block.size())), 9);
  EXPECT_EQ(source.tell(), 9);
  EXPECT_EQ(bytesOf(target), content);
}

TEST(CompressedBlock, InPlaceNeedsAMemorySource) {
  TempDir dir;
  auto content = sampleContent(100);
  MemoryStream in;
  fill(in, content);
  ASSERT_TRUE(writeBlockToFile(in, dir.enginePath("a.bin"), true, 6));
  auto file = WinFileStream::openFileForRead(dir.enginePath("a.bin"));
  ASSERT_TRUE(file);
  LogCapture log;
  MemoryStream target;
  // Reading in place works on the source's own memory, which a file stream doesn't offer. The call
  // fails with the target still empty rather than falling back to a copy.
  EXPECT_LT(target.readBlock(true, *file, -1), 0);
  EXPECT_EQ(target.size(), 0);
  EXPECT_TRUE(log.contains("not in memory"));
}

TEST(CompressedBlock, EmptyContentRoundTrips) {
  auto block = makeBlock({}, true);
  // A zlib stream of nothing still has its header, an end marker and a checksum, so the body isn't
  // empty and the reader has to accept an uncompressed length of 0.
  ASSERT_GT(block.size(), 9u);
  MemoryStream source(block.data(), int32_t(block.size()));
  MemoryStream target;
  EXPECT_EQ(target.readBlock(false, source, int32_t(block.size())), int32_t(block.size()));
  EXPECT_EQ(target.size(), 0);
}

TEST(CompressedBlock, FailedCompressionWritesBareBytes) {
  LogCapture log;
  auto content = sampleContent(300);
  MemoryStream in;
  fill(in, content);
  MemoryStream out;
  // zlib answers the level with -2 (Z_STREAM_ERROR). The write then falls back to bare content and
  // returns its 300 bytes, so the sign of the result doesn't tell a caller that compression
  // failed; the log does.
  EXPECT_EQ(in.writeBlock(out, true, 42), int32_t(content.size()));  // 42 is no zlib level
  EXPECT_EQ(bytesOf(out), content);
  EXPECT_TRUE(log.has("Failed compress memory stream (-2)"));
  EXPECT_TRUE(log.has("Can't compress memory data"));
  EXPECT_EQ(bytesOf(in), content);
}

TEST(CompressedBlock, ShortWriteIsReported) {
  auto content = sampleContent(1000);
  MemoryStream in;
  fill(in, content);
  std::vector<uint8_t> room(20);
  MemoryStream out(room.data(), int32_t(room.size()));  // borrowed: never grows
  EXPECT_LT(in.writeBlock(out, false, 6), 0);
}

TEST(CompressedBlock, DecompressKeepsContentOnFailureAndTrimsToProduced) {
  auto content = sampleContent(1500);
  MemoryStream s;
  fill(s, content);
  ASSERT_TRUE(s.compress(6));
  auto packed = bytesOf(s);
  {
    LogCapture log;
    // The 1500 bytes don't fit in 100. On failure the packed bytes stay in the stream, so the
    // second try below can work on them.
    EXPECT_FALSE(s.decompress(100));  // too small for the data
    EXPECT_TRUE(log.contains("Failed decompress memory stream"));
    EXPECT_EQ(bytesOf(s), packed);
  }
  // A length above the truth gives back only what the data holds.
  ASSERT_TRUE(s.decompress(int32_t(content.size()) + 500));
  EXPECT_EQ(bytesOf(s), content);

  MemoryStream source(packed.data(), int32_t(packed.size()));
  MemoryStream target;
  // Here too the length is an upper bound: 2000 bytes are allowed, 1500 come out and the target is
  // cut to those. The source's position stays at 0.
  ASSERT_TRUE(target.decompressFrom(source, int32_t(content.size()) + 500));
  EXPECT_EQ(bytesOf(target), content);
  EXPECT_EQ(source.tell(), 0);
}

// Headers that lie about their lengths fail cleanly before allocating.
TEST(CompressedBlock, LyingHeadersFail) {
  auto good = makeBlock(sampleContent(2000), true);
  uint32_t stored = uint32_t(good.size() - 9);
  std::vector<uint8_t> data(good.begin() + 9, good.end());
  struct Case {
    const char* name;
    std::vector<uint8_t> head;
    bool inPlace;
    const char* message;
  };
  // The uncompressed lengths probe several limits: 0xFFFFFFF0 is negative as an int32_t,
  // 0x7FFFFFFF is the largest positive one, and 1100 times the stored length is more than
  // deflate's ratio of about 1032 to 1 can yield. A length of 10 gets past such checks and fails
  // while inflating, hence its other message.
  const Case cases[] = {
      {"stored beyond data", header(1, stored + 1000, 2000), false, "bytes expected"},
      {"stored beyond data in place", header(1, 0x7FFFFFF0u, 2000), true, "bytes expected"},
      {"huge uncompressed", header(1, stored, 0xFFFFFFF0u), false, "bad length"},
      {"huge uncompressed in place", header(1, stored, 0x7FFFFFFFu), true, "bad length"},
      {"beyond deflate ratio", header(1, stored, stored * 1100), false, "bad length"},
      {"too small uncompressed", header(1, stored, 10), false, "Failed decompress memory stream"},
      {"stored flag beyond data", header(0, stored + 1, 0), false, "bytes expected"},
      {"bad flag without length", header(9, stored, 2000), false, "Invalid memory block header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> block = c.head;
    block.insert(block.end(), data.begin(), data.end());
    auto heap = std::make_unique<uint8_t[]>(block.size());
    std::memcpy(heap.get(), block.data(), block.size());
    MemoryStream source(heap.get(), int32_t(block.size()));
    MemoryStream target;
    LogCapture log;
    // Length 0 leaves nothing but the header to go by. With a known length, a mismatch or a flag
    // of 9 would make the input bare bytes instead of an error.
    EXPECT_LT(target.readBlock(c.inPlace, source, 0), 0);
    EXPECT_EQ(target.size(), 0);
    EXPECT_TRUE(log.contains(c.message));
  }
}

TEST(CompressedBlock, TruncatedSourcesFail) {
  auto block = makeBlock(sampleContent(800), true);
  for (size_t cut : {size_t(0), size_t(4), size_t(8), size_t(9), block.size() / 2, block.size() - 1}) {
    SCOPED_TRACE(cut);
    auto heap = std::make_unique<uint8_t[]>(cut + 1);
    std::memcpy(heap.get(), block.data(), cut);
    MemoryStream source(heap.get(), int32_t(cut));
    MemoryStream target;
    LogCapture log;
    EXPECT_LT(target.readBlock(false, source, 0), 0);
    // A length that claims the whole block while the source is shorter.
    MemoryStream again(heap.get(), int32_t(cut));
    // A known length beyond the end of the source is an error too, not a shorter bare read.
    EXPECT_LT(target.readBlock(false, again, int32_t(block.size())), 0);
  }
}

// Mutated and truncated blocks never read outside their source (run under
// AddressSanitizer with -DENGINE_SANITIZE=ON to check the bounds).
TEST(CompressedBlock, FuzzedBlocksNeverReadOutOfBounds) {
  std::mt19937 rng(12345);
  std::vector<std::vector<uint8_t>> seeds{makeBlock(sampleContent(1200), true),
                                          makeBlock(sampleContent(64), true)};
  auto stored = header(0, 20, 20);
  stored.resize(29, 'x');
  seeds.push_back(stored);
  LogCapture quiet;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> block = seeds[size_t(round) % seeds.size()];
    int mutations = 1 + int(rng() % 4);
    for (int m = 0; m < mutations; ++m) {
      // The block can't be empty here: cutting keeps at + 1 bytes, at least one, so the remainder
      // is well defined after earlier cuts too.
      size_t at = rng() % block.size();
      switch (rng() % 3) {
        case 0: block[at] = uint8_t(rng()); break;
        case 1: block[at] ^= uint8_t(1u << (rng() % 8)); break;
        default: block.resize(at + 1); break;
      }
    }
    // An exactly sized heap copy, so any overread leaves the allocation.
    auto heap = std::make_unique<uint8_t[]>(block.size());
    std::memcpy(heap.get(), block.data(), block.size());
    const int32_t lengths[] = {0, -1, int32_t(block.size())};
    for (int32_t length : lengths) {
      for (bool inPlace : {false, true}) {
        MemoryStream source(heap.get(), int32_t(block.size()));
        MemoryStream target;
        int32_t r = target.readBlock(inPlace, source, length);
        // A mutated block may still be readable, so success is allowed. What must hold is that no
        // more than the source is consumed and that a failure leaves the target empty.
        ASSERT_LE(r, int32_t(block.size()));
        ASSERT_LE(source.tell(), source.size());
        if (r < 0) {
          ASSERT_EQ(target.size(), 0);
        }
      }
    }
    quiet.clear();
  }
}

TEST(CompressedBlock, WriteBlockToFileCreatesFoldersAndReplaces) {
  TempDir dir;
  auto content = sampleContent(900);
  MemoryStream in;
  fill(in, content);
  std::string path = dir.enginePath("a\\b\\block.bin");
  // The old file is longer than the new block. If it were overwritten without being cut, its tail
  // would show in the size check below.
  dir.writeFile("a/b/block.bin", std::string(5000, 'z'));
  ASSERT_TRUE(writeBlockToFile(in, path, true, 6));
  std::string written = dir.readFile("a/b/block.bin");
  ASSERT_EQ(written[0], 1);
  // Without a separate packing buffer, writing compresses the input stream itself: in now holds
  // the packed body, and the file is that plus the nine header bytes.
  ASSERT_EQ(int32_t(written.size()), in.size() + 9);

  MemoryStream source(written.data(), int32_t(written.size()));
  MemoryStream target;
  EXPECT_EQ(target.readBlock(false, source, -1), int32_t(written.size()));
  EXPECT_EQ(bytesOf(target), content);

  dir.writeFile("plain", "x");
  EXPECT_FALSE(writeBlockToFile(in, dir.enginePath("plain\\sub\\f.bin"), false, 0));
}

namespace {

// "abc" as a compressed block, field by field.
const std::string kCompressedAbc =
    hex("01") +              // flag: compressed
    hex("0e 00 00 00") +     // stored length 14
    hex("03 00 00 00") +     // uncompressed length 3
    hex("78 01") +           // zlib header
    hex("01 03 00 fc ff") +  // deflate: last block, stored, 3 bytes
    "abc" +                  //
    hex("02 4d 01 27");      // adler-32 of "abc"

// "stored!" as a stored block.
const std::string kStoredBlock =
    hex("00") +           // flag: stored
    hex("07 00 00 00") +  // stored length 7
    hex("07 00 00 00") +  // uncompressed length 7
    "stored!";

std::string text(MemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.size()));
}

}  // namespace

TEST(CompressedBlock, GoldenBlocksReadByTheirHeaders) {
  // Both lengths are right and 9 + 3 = 12 is the exact size, so the flag alone keeps this from
  // being read as a block.
  const std::string flagTwo = hex("02") + hex("03 00 00 00") + hex("03 00 00 00") + "xyz";
  struct Case {
    const char* what;
    std::string bytes;
    bool inPlace;
    int32_t length;
    int32_t result;
    std::string content;
    // Equals the result in all rows. For a compressed block in place that is 9, but a stored one
    // gives 16, since its body is consumed as well.
    int32_t sourcePosition;
  } cases[] = {
      {"compressed, exact length", kCompressedAbc, false, 23, 23, "abc", 23},
      {"compressed, length not given", kCompressedAbc + "tail", false, 0, 23, "abc", 23},
      {"compressed, whole source", kCompressedAbc, false, -1, 23, "abc", 23},
      {"compressed, in place", kCompressedAbc, true, 23, 9, "abc", 9},
      {"compressed, one byte too long", kCompressedAbc + "!", false, 24, 24, kCompressedAbc + "!",
       24},
      {"stored", kStoredBlock, false, 16, 16, "stored!", 16},
      {"stored, in place", kStoredBlock, true, 16, 16, "stored!", 16},
      {"flag above 1: bare", flagTwo, false, 12, 12, flagTwo, 12},
      {"a known length up to 9: bare", kCompressedAbc, false, 9, 9, kCompressedAbc.substr(0, 9), 9},
  };
  // The compressed sample is 9 + 14 = 23 bytes, its body being 2 + 5 + 3 + 4. With 23 as the
  // length the header matches; with 24 it doesn't, and the bytes come back as they are.
  for (const Case& c : cases) {
    MemoryStream source(c.bytes.data(), int32_t(c.bytes.size()));
    MemoryStream target;
    EXPECT_EQ(c.result, target.readBlock(c.inPlace, source, c.length)) << c.what;
    EXPECT_EQ(c.content, text(target)) << c.what;
    EXPECT_EQ(c.sourcePosition, source.tell()) << c.what;
  }
}

TEST(CompressedBlock, GoldenHeaderCutShortFails) {
  for (size_t cut = 0; cut < 9; ++cut) {
    MemoryStream source(kCompressedAbc.data(), int32_t(cut));
    MemoryStream target;
    LogCapture log;
    EXPECT_EQ(-1, target.readBlock(false, source, 0)) << cut;
    EXPECT_TRUE(log.has("Can't read memory block header")) << cut;
  }
}

TEST(CompressedBlock, WrittenHeaderHoldsFlagAndBothLengths) {
  auto content = sampleContent(5000);
  MemoryStream in;
  fill(in, content);
  MemoryStream out;
  const int32_t written = in.writeBlock(out, true, 6);
  ASSERT_GT(written, 9);
  ASSERT_EQ(written, out.size());
  const std::string block = text(out);
  EXPECT_EQ(hex("01"), block.substr(0, 1));  // flag: compressed
  const uint32_t stored = uint32_t(written - 9);
  const std::string storedLength{char(stored & 0xFF), char((stored >> 8) & 0xFF),
                                 char((stored >> 16) & 0xFF), char(stored >> 24)};
  EXPECT_EQ(hexOf(storedLength), hexOf(block.substr(1, 4)));  // stored length: what follows
  EXPECT_EQ(hex("88 13 00 00"), block.substr(5, 4));          // uncompressed length 5000
}

// A block packed through a kept buffer is the block writeBlock packs in
// place, the content is left as it was, and the packing buffer is reused
// by the next block that fits.
TEST(CompressedBlock, PackingThroughAKeptBufferWritesTheSameBlock) {
  struct Case {
    size_t size;
    bool compressed;
  };
  const Case cases[] = {{0, true}, {1, true}, {5000, true}, {70000, true}, {5000, false}};
  MemoryStream packed;
  for (const Case& c : cases) {
    const auto content = sampleContent(c.size);
    MemoryStream in;
    fill(in, content);
    MemoryStream out;
    const int32_t written = in.writeBlock(out, c.compressed, 6, packed);
    ASSERT_GE(written, 0) << c.size;
    EXPECT_EQ(written, out.size());
    EXPECT_EQ(makeBlock(content, c.compressed), bytesOf(out)) << c.size;
    EXPECT_EQ(content, bytesOf(in)) << c.size;
  }
  const auto content = sampleContent(4000);
  MemoryStream in;
  fill(in, content);
  // The buffer has already served the 70000-byte case, so this block fits and the address must
  // stay. The output would be right either way; comparing addresses is what shows the reuse.
  const uint8_t* kept = packed.buffer();
  MemoryStream out;
  ASSERT_GE(in.writeBlock(out, true, 6, packed), 0);
  EXPECT_EQ(kept, packed.buffer());
  EXPECT_EQ(makeBlock(content, true), bytesOf(out));

  // Packing through itself is the in-place packing.
  MemoryStream self;
  fill(self, content);
  MemoryStream selfOut;
  ASSERT_GE(self.writeBlock(selfOut, true, 6, self), 0);
  EXPECT_EQ(makeBlock(content, true), bytesOf(selfOut));
}

// A stream that unpacks one block after another keeps its buffer while the
// next body fits; a failed unpack leaves it empty.
TEST(CompressedBlock, UnpackingReusesABufferThatHoldsTheBody) {
  const auto big = sampleContent(9000);
  const auto small = sampleContent(3000);
  MemoryStream body;
  {
    MemoryStream source;
    const auto block = makeBlock(big, true);
    source.write(block.data(), int32_t(block.size()));
    source.seekTo(0);
    ASSERT_EQ(9, body.readBlock(true, source, int32_t(block.size())));
    EXPECT_EQ(big, bytesOf(body));
  }
  const uint8_t* kept = body.buffer();
  // Moves the position away from the start, so that tell() returning 0 after the next read shows
  // that unpacking rewinds.
  ASSERT_TRUE(body.seekTo(100));
  {
    MemoryStream source;
    const auto block = makeBlock(small, true);
    source.write(block.data(), int32_t(block.size()));
    source.seekTo(0);
    ASSERT_EQ(9, body.readBlock(true, source, int32_t(block.size())));
    EXPECT_EQ(small, bytesOf(body));
    EXPECT_EQ(kept, body.buffer());
    EXPECT_EQ(0, body.tell());
  }
  {
    LogCapture log;
    auto block = makeBlock(small, true);
    // The last byte belongs to the zlib checksum, so a body that still inflates after the damage
    // in the middle is rejected at the end.
    block[block.size() / 2] ^= 0x5A;
    block[block.size() - 1] ^= 0x5A;
    MemoryStream source;
    source.write(block.data(), int32_t(block.size()));
    source.seekTo(0);
    EXPECT_EQ(-1, body.readBlock(true, source, int32_t(block.size())));
    // A failed unpack gives up the buffer as well as the content, so a pointer taken earlier, such
    // as kept, is no longer of use.
    EXPECT_EQ(0, body.size());
    EXPECT_EQ(nullptr, body.buffer());
  }
}
