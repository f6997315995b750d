// The clocks: measured deltas, the cap outside the start-up mode, pause,
// speed, phase and the saved section.
#include <gtest/gtest.h>

#include "core/game_time.h"
#include "core/memory_stream.h"
#include "platform/clock.h"

namespace {

class GameTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::test::installFakeClock(100.0);
    setClockStartupMode(false);
    time.tick();  // the first update only reads the counter
  }
  void TearDown() override {
    platform::test::removeFakeClock();
    setClockStartupMode(true);
  }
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
  EXPECT_NEAR(1.0 / 15.0, time.delta, 1e-9);
  setClockStartupMode(true);
  tickAfter(5.0);
  EXPECT_NEAR(5.0, time.delta, 1e-9);
}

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
  MemoryStream cut(out.buffer(), 60);
  GameTime loaded;
  EXPECT_LT(loaded.read(cut), 0);
}
