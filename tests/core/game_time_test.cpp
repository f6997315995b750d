// The clocks: measured deltas, the cap outside the start-up mode, pause,
// speed, phase and the saved section.
#include <gtest/gtest.h>

#include "core/game_time.h"
#include "core/memory_stream.h"
#include "platform/clock.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"

namespace {

// Runs each test on a fake clock with the start-up mode off, so that deltas are exact and the cap
// applies. Both are global state, which is why TearDown removes the fake clock and turns the mode
// back on.
class GameTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake clock has to be in place before the first tick, because that reading is the base
    // from which the next delta is measured.
    platform::test::installFakeClock(100.0);
    setClockStartupMode(false);
    time.tick();  // the first update only reads the counter
  }
  void TearDown() override {
    platform::test::removeFakeClock();
    setClockStartupMode(true);
  }
  // Moves the clock first and ticks after, so the update measures exactly the given seconds.
  void tickAfter(double seconds) {
    platform::test::advanceFakeClock(seconds);
    time.tick();
  }
  GameTime time;
};

}  // namespace

TEST_F(GameTimeTest, FirstTickOnlyReadsTheCounter) {
  EXPECT_EQ(0.0, time.total);
  EXPECT_EQ(0.0, time.real1.total);
  // One step of the fixed clock is 1/40 s = 0.025 s, from its divisor of 40, however much time was
  // measured.
  EXPECT_DOUBLE_EQ(0.025, time.fixed.total);  // the fixed clock always advances
}

TEST_F(GameTimeTest, ClocksFollowTheMeasuredTime) {
  tickAfter(0.04);
  EXPECT_NEAR(0.04, time.delta, 1e-9);
  EXPECT_NEAR(0.04, time.real1.delta, 1e-9);
  EXPECT_NEAR(0.04, time.real3.delta, 1e-9);
  EXPECT_DOUBLE_EQ(0.025, time.fixed.delta);
}

TEST_F(GameTimeTest, AStallIsCappedOutsideTheStartupMode) {
  tickAfter(5.0);
  // The cap is 1/15 s, about 0.067 s, so a stall of 5 s moves the game clock by that much and the
  // rest is dropped. With the start-up mode on, the same stall counts in full.
  EXPECT_NEAR(1.0 / 15.0, time.delta, 1e-9);
  setClockStartupMode(true);
  tickAfter(5.0);
  EXPECT_NEAR(5.0, time.delta, 1e-9);
}

// The pause flag belongs to the game clock alone: its delta becomes 0 and its total stands still,
// while the real clocks still measure 0.05 s and the fixed clock takes its usual step.
TEST_F(GameTimeTest, PauseStopsOnlyTheGameClock) {
  time.pause = 1;
  double before = time.total;
  tickAfter(0.05);
  EXPECT_EQ(0.0, time.delta);
  EXPECT_EQ(before, time.total);
  EXPECT_NEAR(0.05, time.real1.delta, 1e-9);
  EXPECT_NEAR(0.05, time.real3.delta, 1e-9);
  EXPECT_DOUBLE_EQ(0.025, time.fixed.delta);
}

TEST_F(GameTimeTest, SpeedScalesAllButTheThirdRealClock) {
  // The exponent is a power of two: 1 doubles the speed, so 0.03 s measured becomes 0.06 s and the
  // fixed step grows from 0.025 to 0.05. The value -5 stops the scaled clocks outright instead of
  // slowing them to 1/32, while real3 still shows the measured 0.03 s.
  time.setSpeedExponent(1);
  tickAfter(0.03);
  EXPECT_NEAR(0.06, time.delta, 1e-9);
  EXPECT_NEAR(0.06, time.real1.delta, 1e-9);
  EXPECT_NEAR(0.03, time.real3.delta, 1e-9);
  EXPECT_DOUBLE_EQ(0.05, time.fixed.delta);
  time.setSpeedExponent(-5);  // stopped
  tickAfter(0.03);
  EXPECT_EQ(0.0, time.delta);
  EXPECT_EQ(0.0, time.fixed.delta);
  EXPECT_NEAR(0.03, time.real3.delta, 1e-9);
}

TEST_F(GameTimeTest, PhaseWrapsAt300Seconds) {
  // Without the start-up mode the 301 s would be capped to 1/15 s and the phase would not reach
  // its wrap. The total keeps 301 while the phase becomes 301 - 300 = 1.
  setClockStartupMode(true);
  tickAfter(301.0);
  EXPECT_NEAR(301.0, time.total, 1e-6);
  EXPECT_NEAR(1.0, time.phase, 1e-6);
}

TEST_F(GameTimeTest, SavedSectionRoundTripsIn95Bytes) {
  tickAfter(0.05);
  time.pause = 1;
  time.perKind = 1;
  time.real1.forcedTicks = 0;
  MemoryStream out;
  // The 95 bytes are 33 for the game clock, 33 for the fixed clock and 29 for the first real
  // clock, which has no trailing 4-byte field.
  ASSERT_EQ(95, time.write(out));
  ASSERT_EQ(95, out.size());

  GameTime loaded;
  out.seekTo(0);
  ASSERT_EQ(95, loaded.read(out));
  EXPECT_EQ(time.total, loaded.total);
  EXPECT_EQ(time.phase, loaded.phase);
  EXPECT_EQ(1, loaded.pause);
  EXPECT_EQ(1, loaded.perKind);
  EXPECT_EQ(time.fixed.total, loaded.fixed.total);
  EXPECT_EQ(40, loaded.fixed.perKind);
  EXPECT_EQ(time.real1.total, loaded.real1.total);
  // The first real clock restarts: its next delta, and the game clock's, is 0.
  EXPECT_EQ(0.0, loaded.real1.delta);
  // The game clock is taken off the fixed clock and unpaused, so its zero delta below can only
  // come from the restarted real clock. The first tick after a load just reads the counter, and
  // the 0.5 s that passed is not counted.
  loaded.perKind = 0;
  loaded.pause = 0;
  platform::test::advanceFakeClock(0.5);
  loaded.tick();
  EXPECT_EQ(0.0, loaded.real1.delta);
  EXPECT_EQ(0.0, loaded.delta);
}

TEST_F(GameTimeTest, ATruncatedSavedSectionFails) {
  MemoryStream out;
  ASSERT_EQ(95, time.write(out));
  // Sixty bytes hold the whole game clock and end inside the fixed clock's forced ticks.
  MemoryStream cut(out.buffer(), 60);
  GameTime loaded;
  EXPECT_LT(loaded.read(cut), 0);
}

namespace {

// The saved section of the clocks, field by field.
const std::string kClockSection =
    // game clock
    hex("00 00 00 00 00 00 29 40") +  // total 12.5
    hex("00 00 00 00 00 00 02 40") +  // phase 2.25
    hex("00 00 00 00 00 00 c0 3f") +  // delta 0.125
    hex("01") +                       // pause
    hex("03 00 00 00") +              // forced ticks 3
    hex("01 00 00 00") +              // source: the fixed clock
    // fixed clock
    hex("00 00 00 00 00 00 59 40") +  // total 100
    hex("00 00 00 00 00 00 24 40") +  // phase 10
    hex("00 00 00 00 00 00 d0 3f") +  // delta 0.25
    hex("00") +                       // pause
    hex("02 00 00 00") +              // forced ticks 2
    hex("28 00 00 00") +              // divisor 40
    // first real-time clock
    hex("00 00 00 00 00 00 1c 40") +  // total 7
    hex("00 00 00 00 00 00 0c 40") +  // phase 3.5
    hex("00 00 00 00 00 00 e0 3f") +  // delta 0.5
    hex("01") +                       // pause
    hex("04 00 00 00");               // forced ticks 4
// The first real clock starts at 33 + 33 = 66, and its pause byte follows three 8-byte values: 66
// + 24 = 90.
constexpr size_t kRealClockPause = 90;

}  // namespace

TEST(GameTimeSection, ReadsTheFieldsAndWritesTheSameBytes) {
  ASSERT_EQ(95u, kClockSection.size());
  // This test runs without the fixture, so it keeps the global mode and puts it back at the end.
  const bool startup = clockStartupMode();
  setClockStartupMode(true);  // the restart after reading keeps the delta
  GameTime time;
  time.real2.total = 55.0;  // not part of the section
  MemoryStream in(kClockSection.data(), int32_t(kClockSection.size()));
  EXPECT_EQ(95, time.read(in));
  EXPECT_EQ(12.5, time.total);
  EXPECT_EQ(2.25, time.phase);
  EXPECT_EQ(0.125, time.delta);
  EXPECT_EQ(1, time.pause);
  EXPECT_EQ(3, time.forcedTicks);
  EXPECT_EQ(1, time.perKind);
  EXPECT_EQ(100.0, time.fixed.total);
  EXPECT_EQ(10.0, time.fixed.phase);
  EXPECT_EQ(0.25, time.fixed.delta);
  EXPECT_EQ(0, time.fixed.pause);
  EXPECT_EQ(2, time.fixed.forcedTicks);
  EXPECT_EQ(40, time.fixed.perKind);
  EXPECT_EQ(7.0, time.real1.total);
  EXPECT_EQ(3.5, time.real1.phase);
  EXPECT_EQ(0.5, time.real1.delta);
  EXPECT_EQ(0, time.real1.pause) << "the reader clears the first real-time clock's pause";
  EXPECT_EQ(4, time.real1.forcedTicks);
  EXPECT_EQ(55.0, time.real2.total);

  MemoryStream out;
  EXPECT_EQ(95, time.write(out));
  std::string expected = kClockSection;
  // Reading cleared this pause, so the bytes written differ from the bytes read in this one place.
  expected[kRealClockPause] = '\0';
  const std::string written(reinterpret_cast<const char*>(out.buffer()), size_t(out.size()));
  EXPECT_EQ(hexOf(expected), hexOf(written));
  setClockStartupMode(startup);
}

// The cuts run from 0 to 94 bytes, so they fall on field borders as well as inside fields, and the
// empty section is refused too.
TEST(GameTimeSection, EveryCutOfTheSectionFails) {
  for (size_t cut = 0; cut < kClockSection.size(); ++cut) {
    MemoryStream in(kClockSection.data(), int32_t(cut));
    GameTime time;
    EXPECT_EQ(-1, time.read(in)) << cut;
  }
}

namespace {

// The golden section with one field replaced.
std::string sectionWith(size_t offset, const std::string& bytes) {
  std::string s = kClockSection;
  // Replaces as many bytes as it puts in, so the section stays 95 bytes long and the offsets of
  // the other fields still hold.
  s.replace(offset, bytes.size(), bytes);
  return s;
}

// The field comes after total, phase and delta, 8 bytes each, and the pause byte: 24 + 1 = 25.
constexpr size_t kGameForcedTicks = 25;
// Inside the fixed clock the divisor comes after three doubles, the pause byte and the forced
// ticks: 24 + 1 + 4 = 29, which makes 62 in the section.
constexpr size_t kFixedDivisor = 33 + 29;  // the game clock takes 33 bytes
constexpr size_t kFixedPhase = 33 + 8;
constexpr size_t kGamePhase = 8;

}  // namespace

TEST_F(GameTimeTest, StoredForcedTicksMoveTheGameClockByAtMostOneSecond) {
  const std::string section = sectionWith(kGameForcedTicks, hex("00 00 00 80"));  // 2^31 as i32
  const std::string huge = sectionWith(kGameForcedTicks, hex("ff ff ff 7f"));      // 2^31 - 1
  for (const std::string& bytes : {section, huge}) {
    GameTime loaded;
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(95, loaded.read(in));
    // The section stores the game clock as paused; it has to run for the tick to put the stored
    // counts to use.
    loaded.pause = 0;
    const double before = loaded.total;
    platform::test::advanceFakeClock(0.01);
    loaded.tick();
    EXPECT_LE(loaded.total - before, 1.0 + 1e-9);
    // The bytes 00 00 00 80 read as -2147483648, so this bound makes sure that a negative count
    // does not turn the clock back.
    EXPECT_GE(loaded.total, before);
  }
}

TEST_F(GameTimeTest, ForcedTicksSetInCodeAreCappedPerUpdate) {
  time.forcedTicks = 1000000;
  const double before = time.total;
  tickAfter(0.01);
  // A million forced ticks move the clock by exactly 1 s, with the measured 0.01 s not added on
  // top. What lies beyond the cap is dropped, not kept for the next update, as the count of 0
  // shows.
  EXPECT_DOUBLE_EQ(1.0, time.total - before);
  EXPECT_EQ(0, time.forcedTicks);
}

// A read must check the whole section before it changes a clock. In these cases the game clock's
// 33 bytes are sound and the fault comes later, so storing fields as they are read would already
// have overwritten the game clock.
TEST(GameTimeSection, AnUnsoundSectionLeavesEveryClockAsItWas) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"divisor 0", sectionWith(kFixedDivisor, hex("00 00 00 00")),
       "Invalid fixed clock divisor [0] in saved data"},
      {"divisor -1", sectionWith(kFixedDivisor, hex("ff ff ff ff")),
       "Invalid fixed clock divisor [-1] in saved data"},
      {"phase not a number", sectionWith(kFixedPhase, hex("00 00 00 00 00 00 f8 7f")),
       "Invalid clock value in saved data"},
      {"cut in the middle", kClockSection.substr(0, 50), "Clocks section is truncated in saved data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTime time;
    // The starting values differ from those in the section, so a field that was stored by mistake
    // shows up below. The pause of real1 is set because a successful read would clear it.
    time.total = 1.0;
    time.phase = 1.0;
    time.forcedTicks = 0;
    time.fixed.total = 2.0;
    time.real1.total = 3.0;
    time.real1.pause = 1;
    LogCapture log;
    MemoryStream in(c.bytes.data(), int32_t(c.bytes.size()));
    EXPECT_LT(time.read(in), 0);
    EXPECT_TRUE(log.has(c.message)) << log.texts().size();
    EXPECT_EQ(1.0, time.total);
    EXPECT_EQ(1.0, time.phase);
    EXPECT_EQ(40, time.fixed.perKind);
    EXPECT_EQ(2.0, time.fixed.total);
    EXPECT_EQ(3.0, time.real1.total);
    EXPECT_EQ(1, time.real1.pause);
  }
}

TEST(GameTimeSection, AHugeStoredPhaseIsWrappedOnce) {
  const std::string bytes = sectionWith(kGamePhase, hex("00 00 00 00 00 00 f0 7f") /* +inf */);
  GameTime refused;
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  EXPECT_LT(refused.read(in), 0);

  // This phase is finite, so it is accepted and reduced to the range. Neighbouring doubles of this
  // size lie far more than 300 apart, so a loop taking off 300 at a time would leave the value
  // unchanged and not end.
  const std::string big = sectionWith(kGamePhase, hex("00 00 00 00 00 00 f0 47"));  // ~5.6e37
  GameTime time;
  MemoryStream bigIn(big.data(), int32_t(big.size()));
  ASSERT_EQ(95, time.read(bigIn));
  EXPECT_GE(time.phase, 0.0);
  EXPECT_LE(time.phase, 300.0);
}
