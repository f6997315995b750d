// The stream form of sequences kept in saved games and rules files: the
// bytes of the field table, reading back, the refusals of broken streams,
// and a mutation loop over streams.
#include "animation/animation_sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/memory_stream.h"
#include "tests/animation/animation_lookup_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

using Entry = AnimationSequenceEntry;

std::string zeros(size_t n) { return std::string(n, '\0'); }

// One entry as the field table lays it out: u32 flags, char[128] name, four
// zero bytes, duration, blend period, start, length, speed, weight (f64).
std::string entryBytes(const char* flags, const std::string& name, const char* duration,
                       const char* blend, const char* start, const char* length,
                       const char* speed, const char* weight) {
  // The name may be at most 128 characters, or 128 - name.size() wraps round to a huge count. An
  // entry comes to 4 + 128 + 4 + 6 * 8 = 184 bytes.
  return hex(flags) + name + zeros(128 - name.size()) + zeros(4) + hex(duration) + hex(blend) +
         hex(start) + hex(length) + hex(speed) + hex(weight);
}

// Doubles as stored, lowest byte first. All of these values are exact in binary, so written
// streams can be compared byte for byte without a tolerance.
const char* const kOne = "00 00 00 00 00 00 f0 3f";
const char* const kTwo = "00 00 00 00 00 00 00 40";
const char* const kHalf = "00 00 00 00 00 00 e0 3f";
const char* const kQuarter = "00 00 00 00 00 00 d0 3f";
const char* const kOneAndHalf = "00 00 00 00 00 00 f8 3f";
const char* const kZero = "00 00 00 00 00 00 00 00";

// "^0.5[x0.25 walk x2 ,1.5] &0.5[run]" with walk 51 frames looping and run
// 26 frames: flags 2, then walk (start and length relative, looping) and
// run (length relative, partial), each weighing a half.
std::string goldenSequence() {
  // The first word is the sequence flags, set by "^", and the second is the entry count. The 0.5
  // before "[run]" is a weight, not a blend period: walk keeps 1 - 0.5 = 0.5, and run takes over
  // walk's blend period of 0.5.
  return hex("02 00 00 00") + hex("02 00 00 00") +
         entryBytes("0b 00 00 00", "walk", kTwo, kHalf, kQuarter, kTwo, kOneAndHalf, kHalf) +
         entryBytes("22 00 00 00", "run", kOne, kHalf, kZero, kOne, kOne, kHalf);
}

std::string written(const AnimationSequence& sequence, int32_t* result = nullptr) {
  MemoryStream stream;
  const int32_t n = sequence.write(stream);
  if (result) *result = n;
  return streamBytes(stream);
}

TEST(AnimationSequenceStreamTest, AWrittenSequenceHoldsTheFieldsOfItsTable) {
  // The lookup has to be filled before the parse, because the 2 s and the looping bit of walk come
  // from it. Without animation data both entries would last one second and neither would loop.
  TestAnimationLookup lookup;
  lookup.add("walk", 51, 1);
  lookup.add("run", 26);
  AnimationSequence sequence;
  ASSERT_TRUE(sequence.parse("^0.5[x0.25 walk x2 ,1.5] &0.5[run]"));
  int32_t result = 0;
  const std::string bytes = written(sequence, &result);
  EXPECT_EQ(hexOf(goldenSequence()), hexOf(bytes));
  // The result of write is the number of bytes: 8 for flags and count, then 2 * 184, so 376.
  EXPECT_EQ(8 + 2 * Entry::kBytes, result);
}

TEST(AnimationSequenceStreamTest, TheNameFieldHoldsZerosAfterTheName) {
  // A buffer reused for a shorter name keeps bytes of the longer one.
  AnimationSequence sequence;
  Entry entry;
  std::memset(entry.name, 'q', sizeof entry.name);
  // Four bytes are copied so that the terminator comes along. The 124 bytes after it still hold
  // 'q', and write must put zeros in their place.
  std::memcpy(entry.name, "run", 4);
  entry.duration = 1.0;
  entry.blendPeriod = 0.5;
  entry.weight = 0.5;
  entry.flags = 0x22;
  // A non-zero reserved byte must not reach the stream either. Start, length and speed are left
  // unset, so the expected bytes also pin their defaults of 0, 1 and 1.
  entry.reserved[0] = 7;
  sequence.entries.append(entry);
  EXPECT_EQ(hexOf(hex("00 00 00 00 01 00 00 00") +
                  entryBytes("22 00 00 00", "run", kOne, kHalf, kZero, kOne, kOne, kHalf)),
            hexOf(written(sequence)));
}

TEST(AnimationSequenceStreamTest, AReadSequenceHasTheWrittenFields) {
  AnimationSequence sequence;
  // What it held before goes; the array is sized exactly to the count.
  ASSERT_TRUE(sequence.parse("[a] [b] [c]"));
  MemoryStream stream;
  fillStream(stream, goldenSequence());
  // The result of read counts the bytes consumed, the same 376 that write reports for this
  // sequence.
  EXPECT_EQ(8 + 2 * Entry::kBytes, sequence.read(stream));
  EXPECT_EQ(AnimationSequence::kReportsEnd, sequence.flags);
  ASSERT_EQ(2, sequence.entries.count());
  EXPECT_EQ(2, sequence.entries.capacity());
  const Entry& walk = sequence.entries[0];
  EXPECT_STREQ("walk", walk.name);
  EXPECT_EQ(Entry::kStartRelative | Entry::kLengthRelative | Entry::kLooping, walk.flags);
  EXPECT_DOUBLE_EQ(2.0, walk.duration);
  EXPECT_DOUBLE_EQ(0.5, walk.blendPeriod);
  EXPECT_DOUBLE_EQ(0.25, walk.start);
  EXPECT_DOUBLE_EQ(2.0, walk.length);
  EXPECT_DOUBLE_EQ(1.5, walk.speed);
  EXPECT_DOUBLE_EQ(0.5, walk.weight);
  EXPECT_STREQ("run", sequence.entries[1].name);
  EXPECT_EQ(Entry::kLengthRelative | Entry::kPartial, sequence.entries[1].flags);
  // Written again, the same bytes.
  EXPECT_EQ(hexOf(goldenSequence()), hexOf(written(sequence)));
}

TEST(AnimationSequenceStreamTest, AStreamWithoutEntriesReadsAsAnEmptySequence) {
  AnimationSequence sequence;
  MemoryStream stream;
  fillStream(stream, hex("01 00 00 00 00 00 00 00"));
  // A count of 0 is valid: read consumes the 8 header bytes and reports success, and the flags are
  // still taken from the stream.
  EXPECT_EQ(8, sequence.read(stream));
  EXPECT_EQ(AnimationSequence::kIdle, sequence.flags);
  EXPECT_EQ(0, sequence.entries.count());
}

// Offsets inside the golden stream.
constexpr size_t kCountAt = 4;
// These offsets follow the layout of entryBytes and must change with it. In the first entry the
// name is at 12, the reserved bytes at 140, the duration at 144, the blend period at 152, the
// speed at 176 and the weight at 184. The second entry begins at 8 + 184 = 192.
constexpr size_t kFirstEntry = 8;
constexpr size_t kNameAt = kFirstEntry + 4;
constexpr size_t kReservedAt = kNameAt + 128;
constexpr size_t kDurationAt = kReservedAt + 4;
constexpr size_t kSpeedAt = kDurationAt + 4 * 8;
constexpr size_t kWeightAt = kDurationAt + 5 * 8;
constexpr size_t kBlendAt = kDurationAt + 8;

// The string is taken by value, so the golden stream stays intact for the next case. The caller
// must make sure that at + 8 lies within the bytes.
std::string withDouble(std::string bytes, size_t at, double value) {
  std::memcpy(&bytes[at], &value, sizeof value);
  return bytes;
}
std::string withU32(std::string bytes, size_t at, uint32_t value) {
  std::memcpy(&bytes[at], &value, sizeof value);
  return bytes;
}

struct BrokenStream {
  const char* what;
  std::string bytes;
  const char* message;
};

TEST(AnimationSequenceStreamTest, BrokenStreamsFailLoggedAndLeaveNoEntries) {
  const std::string golden = goldenSequence();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The count is checked against the bytes left before entries are read: 3 entries need 552 bytes
  // where 368 remain, and a stream one byte short has 367. The largest count must be treated as
  // unsigned, or it would pass as -1. The other cases spoil one double of walk each. Duration and
  // speed must be finite and above 0, and their message shows both. Blend period and weight need
  // only be finite, and infinity gets the "not a number" message too.
  const BrokenStream cases[] = {
      {"flags cut short", hex("02 00"), "Animation sequence cut short in stream"},
      {"no count", hex("02 00 00 00"), "Animation sequence cut short in stream"},
      {"a count beyond the bytes left", withU32(golden, kCountAt, 3),
       "Stored array of 3 elements holds fewer bytes than its count"},
      {"the largest count", withU32(golden, kCountAt, 0xffffffffu),
       "Stored array of 4294967295 elements holds fewer bytes than its count"},
      {"the last entry cut short", golden.substr(0, golden.size() - 1),
       "Stored array of 2 elements holds fewer bytes than its count"},
      {"a duration of 0", withDouble(golden, kDurationAt, 0.0),
       "Invalid animation sequence entry [walk]: duration=0.000000, speed=1.500000"},
      {"a negative duration", withDouble(golden, kDurationAt, -0.04),
       "Invalid animation sequence entry [walk]: duration=-0.040000, speed=1.500000"},
      {"an infinite duration", withDouble(golden, kDurationAt, inf),
       "Invalid animation sequence entry [walk]: duration=inf, speed=1.500000"},
      {"a speed of 0", withDouble(golden, kSpeedAt, 0.0),
       "Invalid animation sequence entry [walk]: duration=2.000000, speed=0.000000"},
      {"a speed that is not a number", withDouble(golden, kSpeedAt, nan),
       "Invalid animation sequence entry [walk]: duration=2.000000, speed=nan"},
      {"a weight that is not a number", withDouble(golden, kWeightAt, nan),
       "Invalid animation sequence entry [walk]: a value is not a number"},
      {"an infinite blend period", withDouble(golden, kBlendAt, -inf),
       "Invalid animation sequence entry [walk]: a value is not a number"},
  };
  for (const BrokenStream& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    AnimationSequence sequence;
    // The sequence starts with two entries so that a failed read has something to drop. The null
    // data pointer checks that their storage is released, not just that the count is 0.
    ASSERT_TRUE(sequence.parse("[a] [b]"));
    MemoryStream stream;
    fillStream(stream, c.bytes);
    EXPECT_LT(sequence.read(stream), 0);
    EXPECT_EQ(0, sequence.entries.count());
    EXPECT_EQ(nullptr, sequence.entries.data());
    EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
  }
}

TEST(AnimationSequenceStreamTest, StoredNamesAreTerminatedAndReservedBytesDropped) {
  std::string bytes = goldenSequence();
  // All 128 bytes are filled, so the stored name has no terminator. Unless read sets the last byte
  // to zero, strlen would run on into the fields that follow.
  std::memset(&bytes[kNameAt], 'n', 128);
  std::memset(&bytes[kReservedAt], 0xff, 4);
  AnimationSequence sequence;
  MemoryStream stream;
  fillStream(stream, bytes);
  ASSERT_GT(sequence.read(stream), 0);
  EXPECT_EQ(std::string(127, 'n'), sequence.entries[0].name);
  // Written again: the name cut at 127 and the four bytes zero.
  std::string expected = goldenSequence();
  // Only 127 bytes are filled here. The last byte of the name and the four reserved bytes are
  // already zero in the golden stream.
  std::memset(&expected[kNameAt], 'n', 127);
  EXPECT_EQ(hexOf(expected), hexOf(written(sequence)));
}

TEST(AnimationSequenceStreamTest, MutatedStreamsReadCleanlyOrFail) {
  const std::string golden = goldenSequence();
  // The last offset is the speed of the second entry, 8 + 184 + 168 = 360, so that checks limited
  // to the first entry would be noticed.
  const size_t doubles[] = {kDurationAt, kBlendAt, kSpeedAt, kWeightAt,
                            kFirstEntry + Entry::kBytes + 4 + 128 + 4 + 4 * 8};
  // For a duration or a speed the first four values must be refused, while 1e-300 and 1e300 are
  // finite and positive and may pass. For a blend period or a weight, 0 and -1 are acceptable as
  // well.
  const double odd[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), 1e-300, 1e300};
  // The fixed seed makes each run repeat the same 3000 streams, so a failure can be reproduced.
  StreamMutator mutator(4242);
  LogCapture quiet;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = mutator.mutate(golden, kCountAt);
    if (round % 3 == 0) {
      const size_t at = doubles[mutator.next(sizeof doubles / sizeof doubles[0])];
      // A mutation may have shortened the stream, and writing the double past its end would
      // corrupt the test's own memory.
      if (bytes.size() >= at + 8) {
        bytes = withDouble(bytes, at, odd[mutator.next(sizeof odd / sizeof odd[0])]);
      }
    }
    AnimationSequence sequence;
    MemoryStream stream;
    fillStream(stream, bytes);
    const int32_t result = sequence.read(stream);
    if (result < 0) {
      EXPECT_EQ(0, sequence.entries.count()) << hexOf(bytes);
      continue;
    }
    // Bytes may remain after the last entry, so the result can be smaller than the stream. It must
    // still match the entry count exactly, as a caller reading on from there depends on it.
    EXPECT_LE(result, int32_t(bytes.size()));
    EXPECT_EQ(8 + sequence.entries.count() * Entry::kBytes, result);
    for (const Entry& entry : sequence.entries) {
      EXPECT_LT(std::strlen(entry.name), sizeof entry.name);
      EXPECT_TRUE(std::isfinite(entry.duration) && entry.duration > 0.0) << hexOf(bytes);
      EXPECT_TRUE(std::isfinite(entry.speed) && entry.speed > 0.0) << hexOf(bytes);
      EXPECT_TRUE(std::isfinite(entry.weight) && std::isfinite(entry.blendPeriod));
    }
  }
}

}  // namespace
