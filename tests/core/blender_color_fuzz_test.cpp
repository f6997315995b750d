// Deterministic mutation loops over the stream readers of fade envelopes and
// colours, which read saved games: every mutated record is read without a
// crash, a hang or a read outside its bytes (run under AddressSanitizer with
// -DENGINE_SANITIZE=ON), and what is read stays usable.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "core/argb_color.h"
#include "core/blender_header.h"
#include "core/game_time.h"
#include "core/memory_stream.h"
#include "tests/support/test_support.h"

namespace {

class SavedRecordMutator {
 public:
  explicit SavedRecordMutator(uint32_t seed) : m_random(seed) {}

  std::string mutate(std::string data) {
    for (int steps = 1 + int(next(4)); steps > 0; --steps) {
      const size_t at = data.empty() ? 0 : next(uint32_t(data.size()));
      switch (next(6)) {
        case 0:  // flip a byte
          if (!data.empty()) data[at] = char(next(256));
          break;
        case 1: {  // a float or double pattern that arithmetic dislikes
          static const std::string special[] = {
              std::string("\x00\x00\xc0\x7f", 4),                  // f32 not a number
              std::string("\x00\x00\x80\x7f", 4),                  // f32 infinity
              std::string("\x00\x00\x80\xff", 4),                  // f32 -infinity
              std::string("\x00\x00\x00\x00\x00\x00\xf0\x7f", 8),  // f64 infinity
              std::string("\x00\x00\x00\x00\x00\x00\xf8\x7f", 8),  // f64 not a number
              std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8),  // f64 smallest subnormal
          };
          const std::string& p = special[next(6)];
          data.replace(at, p.size(), p);
          break;
        }
        case 2:  // truncate
          data.resize(at);
          break;
        case 3:  // erase a chunk
          if (!data.empty()) data.erase(at, next(16));
          break;
        case 4:  // insert random bytes
          for (uint32_t n = next(8); n > 0; --n) data.insert(at, 1, char(next(256)));
          break;
        default:  // duplicate a chunk
          if (!data.empty()) data.insert(at, data.substr(next(uint32_t(data.size())), next(32)));
          break;
      }
    }
    return data;
  }

  uint32_t next(uint32_t bound) { return bound ? m_random() % bound : 0; }

 private:
  std::mt19937 m_random;
};

// The bytes in a heap block of exactly their size, so that a read past the
// end is a sanitizer error rather than a read of some other string's slack.
class ExactBytes {
 public:
  explicit ExactBytes(const std::string& data) : m_size(data.size()), m_bytes(new char[data.size() + 1]) {
    std::memcpy(m_bytes.get(), data.data(), data.size());
  }
  MemoryStream stream() const { return MemoryStream(m_bytes.get(), int32_t(m_size)); }
  const char* data() const { return m_bytes.get(); }
  size_t size() const { return m_size; }

 private:
  size_t m_size;
  std::unique_ptr<char[]> m_bytes;
};

std::string written(const BlenderHeader& e) {
  MemoryStream s;
  e.write(s);
  return std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.size()));
}

std::string written(const ARGBColor& c) {
  MemoryStream s;
  c.write(s);
  return std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.size()));
}

}  // namespace

TEST(BlenderColorFuzz, EnvelopeReader) {
  LogCapture quiet;
  BlenderHeader fading;
  fading.coefficient = 0.2f;
  fading.setStart(0.5, 2.0);
  fading.setFinish(4.0, 1.0);
  fading.run();
  const std::string seeds[] = {written(BlenderHeader()), written(fading)};
  SavedRecordMutator mutator(20240717);
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    const ExactBytes bytes(mutator.mutate(seeds[round % 2]));
    MemoryStream in = bytes.stream();
    BlenderHeader e = fading;
    const int32_t result = e.read(in);
    if (result < 0) {
      ASSERT_LT(bytes.size(), 81u) << "round " << round;
      EXPECT_EQ(written(fading), written(e)) << "round " << round;
      continue;
    }
    ++accepted;
    ASSERT_EQ(81, result) << "round " << round;
    ASSERT_EQ(81, in.tell()) << "round " << round;
    // Written back, the record is the one read (the flag as 0 or 1).
    std::string expected(bytes.data(), 81);
    expected[44] = expected[44] ? '\x01' : '\x00';
    EXPECT_EQ(expected, written(e)) << "round " << round;
    // Whatever was stored, stepping and the script calls end.
    TimeFrame frame;
    frame.setDeltas(0.25);
    for (int i = 0; i < 8; ++i) e.update(frame);
    e.setStart(1.0, 0.5);
    e.setFinish(2.0, 0.5);
    e.update(frame);
    e.run();
    e.restartFromCurrent();
    TimeFrame limited;
    limited.limitToBlend(frame, e);
    EXPECT_FALSE(limited.game().delta > 0.25) << "round " << round;
  }
  EXPECT_GT(accepted, 50);
}

TEST(BlenderColorFuzz, ColourReaderAndTexts) {
  LogCapture quiet;
  const std::string seeds[] = {written(ARGBColor(1.0f, 0.5f, 0.25f, 1.0f)), "#x80ff00ff", "#ff8000"};
  SavedRecordMutator mutator(20240718);
  const ARGBColor before(0.1f, 0.2f, 0.3f, 0.4f);
  for (int round = 0; round < 400; ++round) {
    const std::string data = mutator.mutate(seeds[round % 3]);
    const ExactBytes bytes(data);
    MemoryStream in = bytes.stream();
    ARGBColor color = before;
    const int32_t result = color.read(in);
    if (result < 0) {
      ASSERT_LT(bytes.size(), 16u) << "round " << round;
      EXPECT_EQ(written(before), written(color)) << "round " << round;
    } else {
      ASSERT_EQ(16, result) << "round " << round;
      EXPECT_EQ(std::string(bytes.data(), 16), written(color)) << "round " << round;
    }
    // The same bytes as a colour text, cut at the first zero byte.
    const std::string text(data.c_str());
    ARGBColor parsed = before;
    if (!parsed.parseHalf(text.c_str())) {
      EXPECT_EQ(before.r, parsed.r) << "round " << round;
    }
  }
}
