// The stream that inflates a compressed block's data as it is read: the
// bytes it gives, and its verdict on damaged data against a whole
// decompression of the same block.
#include "core/inflate_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/adler32.h"
#include "core/compressed_block.h"
#include "tests/support/test_support.h"

namespace {

// 100 KB that compress well but not to nothing: runs, counters and noise.
std::vector<uint8_t> content() {
  std::vector<uint8_t> v(100000);
  uint32_t noise = 7;
  for (size_t i = 0; i < v.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    v[i] = (i / 1000) % 3 == 0 ? uint8_t(noise >> 24) : uint8_t(i / 37);
  }
  return v;
}

std::vector<uint8_t> deflated(const std::vector<uint8_t>& bytes) {
  uLongf length = compressBound(uLong(bytes.size()));
  std::vector<uint8_t> packed(length);
  EXPECT_EQ(Z_OK, compress2(packed.data(), &length, bytes.data(), uLong(bytes.size()), 6));
  packed.resize(length);
  return packed;
}

// Reads the whole stream in pieces of the given sizes, in turn.
std::vector<uint8_t> readAll(InflateStream& s, const std::vector<int32_t>& pieces) {
  std::vector<uint8_t> out;
  for (size_t i = 0;; ++i) {
    const int32_t n = pieces[i % pieces.size()];
    std::vector<uint8_t> piece(static_cast<size_t>(n));
    const int32_t got = s.read(piece.data(), n);
    if (got <= 0) break;
    out.insert(out.end(), piece.begin(), piece.begin() + got);
  }
  return out;
}

// Whether a whole decompression of `data` to `length` bytes succeeds, with
// what it logs and gives.
struct Verdict {
  bool ok = false;
  std::string log;
  std::vector<uint8_t> content;
};

Verdict wholeVerdict(const std::vector<uint8_t>& data, int32_t length) {
  Verdict v;
  MemoryStream whole;
  if (!data.empty()) whole.assign(data.data(), int32_t(data.size()));
  LogCapture log;
  v.ok = whole.decompress(length);
  for (const std::string& t : log.texts()) v.log += t + "\n";
  if (v.ok) v.content.assign(whole.buffer(), whole.buffer() + whole.size());
  return v;
}

Verdict streamVerdict(const std::vector<uint8_t>& data, int32_t length, int32_t piece) {
  Verdict v;
  LogCapture log;
  InflateStream s(data.data(), int32_t(data.size()), length);
  v.content = readAll(s, {piece});
  v.ok = s.finish();
  for (const std::string& t : log.texts()) v.log += t + "\n";
  if (!v.ok) v.content.clear();
  return v;
}

}  // namespace

TEST(InflateStream, GivesTheContentWhateverTheReadSizes) {
  const std::vector<uint8_t> bytes = content();
  const std::vector<uint8_t> packed = deflated(bytes);
  const std::vector<std::vector<int32_t>> readings = {
      {1}, {2, 4, 4, 127}, {40000}, {3, 70000, 5}, {100000}, {200000}};
  for (const auto& pieces : readings) {
    InflateStream s(packed.data(), int32_t(packed.size()), int32_t(bytes.size()));
    EXPECT_EQ(int32_t(bytes.size()), s.size());
    EXPECT_EQ(bytes, readAll(s, pieces)) << pieces[0];
    EXPECT_EQ(int32_t(bytes.size()), s.tell());
    EXPECT_EQ(0, s.remaining());
    uint8_t more = 0;
    EXPECT_EQ(-1, s.read(&more, 1));
    EXPECT_TRUE(s.finish());
    EXPECT_EQ(0, s.failure());
  }
}

TEST(InflateStream, SeeksForwardAndBackInsideWhatIsBuffered) {
  const std::vector<uint8_t> bytes = content();
  const std::vector<uint8_t> packed = deflated(bytes);
  InflateStream s(packed.data(), int32_t(packed.size()), int32_t(bytes.size()));
  uint8_t b = 0;
  ASSERT_TRUE(s.seekTo(50000));
  ASSERT_EQ(1, s.read(&b, 1));
  EXPECT_EQ(bytes[50000], b);
  ASSERT_TRUE(s.seekTo(49990));
  ASSERT_EQ(1, s.read(&b, 1));
  EXPECT_EQ(bytes[49990], b);
  // Far back is gone; the position stays.
  EXPECT_FALSE(s.seekTo(10));
  EXPECT_EQ(49991, s.tell());
  EXPECT_FALSE(s.seekTo(int32_t(bytes.size()) + 1));
  EXPECT_EQ(0, s.seek(1, 2));
  ASSERT_EQ(1, s.read(&b, 1));
  EXPECT_EQ(bytes.back(), b);
  EXPECT_EQ(-1, s.write(&b, 1));
}

// Each damage is judged as `MemoryStream::decompress` judges the whole
// block: the same verdict and the same logged code; what the stream gave
// before it stopped is the content's beginning.
TEST(InflateStream, DamagedDataIsJudgedAsAWholeDecompressionJudgesIt) {
  const std::vector<uint8_t> bytes = content();
  const std::vector<uint8_t> packed = deflated(bytes);
  const int32_t full = int32_t(bytes.size());
  std::vector<uint8_t> garbage(packed.size(), 0x5A);
  std::vector<uint8_t> flipped = packed;
  flipped[packed.size() / 2] ^= 0x10;
  std::vector<uint8_t> withTail = packed;
  withTail.insert(withTail.end(), {0x12, 0x34});
  std::vector<uint8_t> badChecksum = packed;
  badChecksum.back() ^= 0x01;
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int32_t length;  // the block's uncompressed length
    bool ok;
    int32_t readable;  // bytes the stream gives at most
    bool intact;       // what it gives is the content's beginning
  };
  const std::vector<Case> cases = {
      {"whole", packed, full, true, full, true},
      {"cut in the middle", std::vector<uint8_t>(packed.begin(), packed.begin() + packed.size() / 2),
       full, false, full, true},
      {"cut before the checksum", std::vector<uint8_t>(packed.begin(), packed.end() - 4), full,
       false, full, true},
      {"length claims less", packed, full - 1000, false, full - 1000, true},
      {"length claims more", packed, full + 1000, true, full, true},
      {"length claims one less", packed, full - 1, false, full - 1, true},
      {"length claims two less", packed, full - 2, false, full - 2, true},
      {"bytes after the data's end", withTail, full, true, full, true},
      {"length zero", packed, 0, false, 0, true},
      {"not deflate data", garbage, full, false, full, false},
      {"a bit flipped", flipped, full, false, full, false},
      {"checksum damaged", badChecksum, full, false, full, true},
      {"nothing", {}, 64, false, 0, true},
  };
  for (const Case& c : cases) {
    std::string wholeLog;
    bool wholeOk = false;
    {
      MemoryStream whole;
      if (!c.data.empty()) whole.assign(c.data.data(), int32_t(c.data.size()));
      LogCapture log;
      wholeOk = whole.decompress(c.length);
      for (const std::string& t : log.texts()) wholeLog += t + "\n";
    }
    LogCapture log;
    InflateStream s(c.data.data(), int32_t(c.data.size()), c.length);
    const std::vector<uint8_t> got = readAll(s, {1000});
    EXPECT_LE(got.size(), size_t(c.readable)) << c.name;
    if (c.intact) {
      EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin())) << c.name;
    }
    const bool ok = s.finish();
    EXPECT_EQ(c.ok, ok) << c.name;
    EXPECT_EQ(wholeOk, ok) << c.name;
    std::string streamLog;
    for (const std::string& t : log.texts()) streamLog += t + "\n";
    EXPECT_EQ(wholeLog, streamLog) << c.name;
    EXPECT_EQ(ok, s.failure() == 0) << c.name;
    if (c.ok) {
      EXPECT_EQ(bytes, got) << c.name;
    }
  }
}

// A block of length 0 takes data that unpacks to nothing, and judges data
// that unpacks to more as a whole decompression does (zlib lends it one
// byte of room); it never gives a byte.
TEST(InflateStream, ABlockOfLengthZeroIsJudgedAsAWholeDecompressionJudgesIt) {
  for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(300)}) {
    const std::vector<uint8_t> packed = deflated(std::vector<uint8_t>(n, 0x41));
    std::vector<uint8_t> cut = packed;
    cut.pop_back();
    const struct {
      const char* name;
      const std::vector<uint8_t>& data;
    } datas[] = {{"whole", packed}, {"cut", cut}};
    for (const auto& d : datas) {
      const Verdict whole = wholeVerdict(d.data, 0);
      const Verdict streamed = streamVerdict(d.data, 0, 16);
      EXPECT_EQ(whole.ok, streamed.ok) << n << " " << d.name;
      EXPECT_EQ(whole.log, streamed.log) << n << " " << d.name;
      EXPECT_TRUE(streamed.content.empty()) << n << " " << d.name;
    }
    if (n == 0) {
      EXPECT_TRUE(wholeVerdict(packed, 0).ok);
    } else if (n >= 2) {
      EXPECT_FALSE(wholeVerdict(packed, 0).ok) << n;
    }
  }
}

// Blocks whose data ends one or two bytes past their length, or whose
// damage lies past it, cut ones and ones with bytes after the data's end:
// the stream accepts exactly what a whole decompression accepts, gives the
// same bytes and logs the same line.
TEST(InflateStream, AcceptsWhatAWholeDecompressionAcceptsAroundTheLength) {
  std::vector<uint8_t> bytes = content();
  bytes.resize(3000);
  const std::vector<uint8_t> packed = deflated(bytes);
  const int32_t full = int32_t(bytes.size());
  std::mt19937 random(20240611);
  auto next = [&](uint32_t bound) { return bound ? uint32_t(random() % bound) : 0u; };
  int disagreements = 0, accepted = 0;
  const int kMutations = 1800;
  for (int i = 0; i < kMutations && disagreements < 10; ++i) {
    std::vector<uint8_t> data = packed;
    int32_t length = full;
    switch (i % 6) {
      case 0:  // the data ends one or two bytes past the length
        length = full - 1 - int32_t(next(2));
        break;
      case 1:  // and is damaged in its last bytes too
        length = full - 1 - int32_t(next(3));
        data[data.size() - 1 - next(12)] ^= uint8_t(1 + next(255));
        break;
      case 2:  // damaged in its last bytes, the length right or a little off
        length = full + int32_t(next(5)) - 2;
        data[data.size() - 1 - next(24)] ^= uint8_t(1 + next(255));
        break;
      case 3:  // cut near its end
        data.resize(data.size() - 1 - next(12));
        length = full + int32_t(next(3)) - 1;
        break;
      case 4:  // one or two bytes after the data's end
        for (uint32_t n = 1 + next(2); n > 0; --n) data.push_back(uint8_t(next(256)));
        length = full + int32_t(next(3)) - 1;
        break;
      default:  // damaged anywhere
        data[next(uint32_t(data.size()))] ^= uint8_t(1 + next(255));
        length = full + int32_t(next(3)) - 1;
        break;
    }
    const Verdict whole = wholeVerdict(data, length);
    const Verdict streamed = streamVerdict(data, length, i % 2 ? 700 : 1);
    const bool same =
        whole.ok == streamed.ok && whole.log == streamed.log && whole.content == streamed.content;
    if (!same) ++disagreements;
    if (whole.ok) ++accepted;
    EXPECT_TRUE(same) << "mutation " << i << " length " << length << ": whole "
                      << (whole.ok ? "accepts" : "refuses") << " [" << whole.log << "], stream "
                      << (streamed.ok ? "accepts" : "refuses") << " [" << streamed.log << "]";
  }
  // Both verdicts come up often enough to mean something.
  EXPECT_GT(accepted, kMutations / 10);
  EXPECT_LT(accepted, kMutations * 9 / 10);
}

// The checksum against zlib's over lengths around its sixteen-byte chunks
// and its reduction runs, on bytes that push the sums highest (all 0xFF),
// on the content and continued from a running value.
TEST(Adler32, MatchesZlibs) {
  const std::vector<uint8_t> bytes = content();
  const std::vector<uint8_t> high(70000, 0xFF);
  for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(31),
                   size_t(5551), size_t(5552), size_t(5553), size_t(5552 * 3 + 7),
                   size_t(70000)}) {
    EXPECT_EQ(adler32(1, high.data(), uInt(n)), adler32Update(1, high.data(), n)) << n;
    EXPECT_EQ(adler32(1, bytes.data(), uInt(n)), adler32Update(1, bytes.data(), n)) << n;
  }
  const uint32_t running = adler32Update(1, bytes.data(), 1234);
  EXPECT_EQ(adler32(adler32(1, bytes.data(), 1234), bytes.data() + 1234, 50000),
            adler32Update(running, bytes.data() + 1234, 50000));
}
