// The float smoother and the stage rule the three smoothers share: weights
// from the gap between stamps, stamps smoothed with the values, and the
// report of a smoother destroyed with its stages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/float_smoother.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// The share of the way a stage moves towards its predecessor: a gap equal to the delay gives about
// 0.632, and a gap of 0 gives 0.
double expectedWeight(double delay, double gap) { return 1.0 - std::exp(-gap / delay); }

}  // namespace

// The gap is the predecessor's stamp minus the stage's own, and a gap of 0 or less gives weight 0.
// A delay of 0 jumps all the way for a newer predecessor. Negative and NaN inputs must end as
// weight 0, because a NaN weight would spread into the values and stamps.
TEST(SmootherStageWeight, FollowsTheGapBetweenStampsAndStaysInsideZeroToOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    float delay;
    double stamp;
    double predecessor;
    double weight;
  } cases[] = {
      {"newer predecessor", 0.4f, 10.0, 10.1, expectedWeight(double(0.4f), 0.1)},
      {"long delay", 3.0f, 1.0, 1.5, expectedWeight(3.0, 0.5)},
      {"gap far beyond the delay", 0.1f, 0.0, 100.0, 1.0},
      {"equal stamps", 0.4f, 10.0, 10.0, 0.0},
      {"older predecessor", 0.4f, 10.1, 10.0, 0.0},
      {"delay 0, newer predecessor", 0.0f, 5.0, 5.001, 1.0},
      {"delay 0, equal stamps", 0.0f, 5.0, 5.0, 0.0},
      {"delay 0, older predecessor", 0.0f, 5.0, 4.0, 0.0},
      {"negative delay", -0.5f, 1.0, 2.0, 0.0},
      {"NaN delay", float(nan), 1.0, 2.0, 0.0},
      {"NaN stamp", 0.5f, nan, 2.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double w = smootherStageWeight(c.delay, c.stamp, c.predecessor);
    ASSERT_FALSE(std::isnan(w));
    EXPECT_NEAR(c.weight, w, 1e-12);
  }
}

TEST(FloatSmoother, ResizeGivesDelaysByRepeatedAdditionAndZeroStages) {
  struct Case {
    int32_t count;
    float first;
    float step;
    std::vector<float> delays;
  } cases[] = {
      {3, 0.3f, 0.1f, {0.3f, 0.3f + 0.1f, 0.3f + 0.1f + 0.1f}},
      {1, 2.0f, 5.0f, {2.0f}},
      {4, 0.0f, 0.25f, {0.0f, 0.25f, 0.5f, 0.75f}},
      {0, 1.0f, 1.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    FloatSmoother s;
    EXPECT_EQ(c.count, s.resize(c.count, c.first, c.step));
    ASSERT_EQ(c.count, s.stageCount());
    for (int32_t i = 0; i < c.count; ++i) {
      // Compared exactly, so the delays must come from adding the step again and again; first + i
      // * step may round differently in the last bit.
      EXPECT_EQ(c.delays[size_t(i)], s.stage(i).delay) << "stage " << i;
      EXPECT_EQ(0.0f, s.stage(i).value);
      EXPECT_EQ(0.0, s.stage(i).time);
    }
    s.release();
  }
}

TEST(FloatSmoother, GrowingKeepsTheStagesAndRedoesEveryDelay) {
  FloatSmoother s;
  s.resize(2, 1.0f, 1.0f);
  s.reset(7.0f, frameAt(3.0));
  // Growing from 2 to 3 stages keeps the value and stamp of the old ones and zeroes the new one.
  // The delays 1.0 and 2.0 become 0.5, 1.0 and 1.5.
  s.resize(3, 0.5f, 0.5f);
  EXPECT_EQ(7.0f, s.stage(1).value);
  EXPECT_EQ(3.0, s.stage(1).time);
  EXPECT_EQ(0.0f, s.stage(2).value);
  EXPECT_EQ(0.5f, s.stage(0).delay);
  EXPECT_EQ(1.0f, s.stage(1).delay);
  EXPECT_EQ(1.5f, s.stage(2).delay);
  s.release();
}

TEST(FloatSmoother, SetTargetWithoutStagesSetsTheOutput) {
  FloatSmoother s;
  s.setTarget(4.5f, frameAt(1.0));
  EXPECT_EQ(4.5f, s.output());
  EXPECT_EQ(0, s.stageCount());
}

TEST(FloatSmoother, SetTargetWithStagesStampsStageZeroAndLeavesTheOutput) {
  FloatSmoother s;
  s.resize(2, 0.2f, 0.2f);
  s.reset(1.0f, frameAt(2.0));
  // The target enters at stage 0 with its stamp. The output stays at 1 because no update has
  // carried the value down the chain.
  s.setTarget(9.0f, frameAt(2.5));
  EXPECT_EQ(9.0f, s.stage(0).value);
  EXPECT_EQ(2.5, s.stage(0).time);
  EXPECT_EQ(1.0f, s.output());
  s.release();
}

TEST(FloatSmoother, ResetPutsEveryStageAndTheOutputAtTheValueStampedNow) {
  FloatSmoother s;
  s.resize(3, 0.1f, 0.1f);
  s.setTarget(5.0f, frameAt(1.0));
  s.reset(-2.0f, frameAt(8.0));
  EXPECT_EQ(-2.0f, s.output());
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(-2.0f, s.stage(i).value);
    EXPECT_EQ(8.0, s.stage(i).time);
  }
  s.release();
}

// Stage 1 of a two-stage chain against stage 0, for each shape of the rule.
TEST(FloatSmoother, StageOneMovesByTheWeightOfTheStampGap) {
  struct Case {
    const char* name;
    float delay;
    double stamp;        // stage 1, from reset
    double predecessor;  // stage 0, from setTarget
    bool moves;
  } cases[] = {
      {"newer predecessor", 0.5f, 1.0, 1.2, true},
      {"equal stamps", 0.5f, 1.2, 1.2, false},
      {"older predecessor", 0.5f, 2.0, 1.0, false},
      {"delay 0, newer predecessor", 0.0f, 1.0, 1.001, true},
      {"delay 0, equal stamps", 0.0f, 1.0, 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FloatSmoother s;
    // First delay 0 and step c.delay give stage 1 a delay of exactly c.delay.
    s.resize(2, 0.0f, c.delay);
    s.reset(2.0f, frameAt(c.stamp));
    s.setTarget(10.0f, frameAt(c.predecessor));
    // The time 50 is far from both stamps on purpose. If the weight came from the update's clock,
    // the stages with equal or older predecessors would move too.
    s.update(frameAt(50.0));
    const FloatSmootherStage& st = s.stage(1);
    ASSERT_FALSE(std::isnan(st.value));
    ASSERT_FALSE(std::isnan(st.time));
    if (!c.moves) {
      EXPECT_EQ(2.0f, st.value);
      EXPECT_EQ(c.stamp, st.time);
    } else if (c.delay == 0.0f) {
      EXPECT_EQ(10.0f, st.value);
      EXPECT_EQ(c.predecessor, st.time);
    } else {
      // For delay 0.5 and stamps 1.0 and 1.2 the weight is 1 - exp(-0.4), about 0.330. The value
      // goes from 2 to about 4.637 and the stamp to about 1.066. The value is a float and gets the
      // wider tolerance.
      const double w = 1.0 - std::exp(-(c.predecessor - c.stamp) / double(c.delay));
      EXPECT_NEAR(2.0 + 8.0 * w, st.value, 1e-5);
      EXPECT_NEAR(c.stamp * (1.0 - w) + c.predecessor * w, st.time, 1e-12);
    }
    EXPECT_EQ(st.value, s.output());
    EXPECT_EQ(10.0f, s.stage(0).value) << "stage 0 is never moved by an update";
    s.release();
  }
}

TEST(FloatSmoother, DestroyingWithStagesLogsTheError) {
  LogCapture log;
  { FloatSmoother s; s.resize(2, 0.1f, 0.1f); }
  // One message for the smoother, not one for each of its two stages.
  ASSERT_EQ(1, log.count("Release float smooth before destructor"));
  for (const LogMessage& m : log.messages()) EXPECT_EQ(LOG_ERROR, m.level);
  // Cleared so that the cases below must add nothing: a smoother that never had stages, one
  // resized to 0 and one released are all destroyed silently.
  log.clear();
  { FloatSmoother s; }
  { FloatSmoother s; s.resize(2, 0.1f, 0.1f); s.resize(0, 0.0f, 0.0f); }
  { FloatSmoother s; s.resize(2, 0.1f, 0.1f); s.release(); }
  EXPECT_TRUE(log.texts().empty());
}
