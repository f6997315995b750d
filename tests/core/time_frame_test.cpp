// The fixed-step split of a frame's clocks.
#include <gtest/gtest.h>

#include <vector>

#include "core/game_time.h"

namespace {

// Runs the step loop the way the frame tick does and returns each step's
// delta of the first clock.
std::vector<double> stepDeltas(double delta, double step) {
  TimeFrame frame;
  frame.setDeltas(delta);
  // This call already shapes the first step, so the loop reads a delta before it asks for the next
  // one. A delta of 0 therefore still gives one step, of length 0.
  frame.beginSteps(step, 1.0);
  std::vector<double> deltas;
  do {
    deltas.push_back(frame.game().delta);
  } while (frame.nextStep());
  return deltas;
}

}  // namespace

TEST(TimeFrame, SplitsADeltaIntoStepsOfAtMostOneStep) {
  struct Case {
    double delta;
    double step;
    std::vector<double> expected;
  } cases[] = {
      {0.12, 0.05, {0.05, 0.05, 0.02}},
      {0.05, 0.05, {0.05}},
      {0.0, 0.05, {0.0}},
      {0.03, 0.05, {0.03}},
      {2.5, 1.0, {1.0, 1.0, 0.5}},
  };
  for (const Case& c : cases) {
    std::vector<double> got = stepDeltas(c.delta, c.step);
    // The count must match before the loop below indexes the expected values by the steps
    // received.
    ASSERT_EQ(c.expected.size(), got.size()) << "delta " << c.delta;
    double sum = 0.0;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(c.expected[i], got[i], 1e-12) << "delta " << c.delta << " step " << i;
      sum += got[i];
    }
    // The steps must add up to the whole delta, so no time is lost or gained by the split: 0.05 +
    // 0.05 + 0.02 = 0.12.
    EXPECT_NEAR(c.delta, sum, 1e-12);
  }
}

TEST(TimeFrame, ExactlyOneStepLeavesNoCarry) {
  TimeFrame frame;
  frame.setDeltas(0.05);
  frame.beginSteps(0.05, 1.0);
  // Compared exactly, not within a tolerance: any tiny remainder would cause a second, almost
  // empty step.
  for (const auto& c : frame.clocks) EXPECT_EQ(0.0, c.carry);
  EXPECT_FALSE(frame.nextStep());
}

TEST(TimeFrame, TotalsAdvanceWithEachStep) {
  TimeFrame frame;
  // The total is the time at the end of the frame, so the frame began at 10.12 - 0.12 = 10.00. The
  // first step moves the total back to 10.05, and the last one brings it to 10.12 again.
  frame.game().total = 10.12;
  frame.game().delta = 0.12;
  frame.beginSteps(0.05, 1.0);
  EXPECT_NEAR(10.05, frame.game().total, 1e-12);
  ASSERT_TRUE(frame.nextStep());
  EXPECT_NEAR(10.10, frame.game().total, 1e-12);
  ASSERT_TRUE(frame.nextStep());
  EXPECT_NEAR(10.12, frame.game().total, 1e-12);
  EXPECT_FALSE(frame.nextStep());
}

TEST(TimeFrame, ClocksStepTogetherAndAnExhaustedClockKeepsItsLastDelta) {
  TimeFrame frame;
  // The game clock needs three steps, the real clock two and the system clock one. Stepping goes
  // on while the longest still has time left.
  frame.game().delta = 0.12;
  frame.real().delta = 0.07;
  frame.system().delta = 0.01;
  frame.beginSteps(0.05, 1.0);
  ASSERT_TRUE(frame.nextStep());
  EXPECT_NEAR(0.05, frame.game().delta, 1e-12);
  EXPECT_NEAR(0.02, frame.real().delta, 1e-12);
  // The system clock used up its 0.01 in the first step and shows it again here. Adding up the
  // deltas of an exhausted clock over the steps would give more than its frame delta.
  EXPECT_NEAR(0.01, frame.system().delta, 1e-12);
  ASSERT_TRUE(frame.nextStep());
  EXPECT_NEAR(0.02, frame.game().delta, 1e-12);
  EXPECT_NEAR(0.02, frame.real().delta, 1e-12);  // no carry left: unchanged
  EXPECT_FALSE(frame.nextStep());
}

TEST(TimeFrame, CaptureTakesTheGameAndTwoRealClocks) {
  GameTime time;
  time.total = 1.0;
  time.delta = 0.1;
  time.real1.total = 2.0;
  time.real1.delta = 0.2;
  // This value must not turn up in the frame: the system clock is filled from real3, and real2 is
  // left out.
  time.real2.total = 99.0;
  time.real3.total = 3.0;
  time.real3.delta = 0.3;
  TimeFrame frame;
  frame.capture(time);
  EXPECT_EQ(1.0, frame.game().total);
  EXPECT_EQ(0.2, frame.real().delta);
  EXPECT_EQ(3.0, frame.system().total);
  // The second argument replaces the delta of all three clocks, whatever the source holds.
  frame.capture(time, 0.5);
  for (const auto& c : frame.clocks) EXPECT_EQ(0.5, c.delta);
}
