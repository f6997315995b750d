// The time cursor of an animation instance: how t moves, wraps and stops,
// the frames around it, the cursors at the ends, and short animations.
#include "animation/animation_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/game_time.h"

namespace {

TimeFrame step(double seconds) {
  TimeFrame frame;
  frame.game().delta = seconds;
  return frame;
}

// The frame count is set before start, which places t at the end the direction leaves from: 0
// forwards, 1 backwards. Speed is narrowed to a float.
AnimationTime timeOf(int32_t frames, uint32_t flags, double speed = 1.0) {
  AnimationTime time;
  time.init();
  time.setFrameCount(frames);
  time.start(flags, false);
  time.speed = float(speed);
  return time;
}

TEST(AnimationTimeTest, AdvancesByTwentyFiveFramesASecond) {
  // t runs from 0 to 1 over frames - 1 steps, so seconds move it by seconds * speed * 25 / (frames
  // - 1). With 11 frames, 0.08 s is 0.2: a loop goes from 0.9 to 1.1 and wraps to 0.1. In the last
  // case 400.1 s is 1000.25 turns, which leaves 0.25. The changed flag does not mean that t moved:
  // a step of 0 s at t = 0 forwards still reports true, while a one-shot resting at its end
  // reports false.
  const struct {
    const char* what;
    int32_t frames;
    uint32_t flags;
    double from;
    double seconds;
    double speed;
    bool loop;
    double t;
    bool changed;
  } cases[] = {
      {"looping 25 frames, half a second", 25, 0, 0.0, 0.5, 1.0, true, 0.5 * 25.0 / 24.0, true},
      {"double speed", 25, 0, 0.0, 0.2, 2.0, false, 0.4 * 25.0 / 24.0, true},
      {"a loop wraps past the end", 11, 0, 0.9, 0.08, 1.0, true, 0.9 + 0.2 - 1.0, true},
      {"backwards wraps past the start", 11, AnimationTime::kBackwards, 0.1, 0.08, 1.0, true,
       0.1 - 0.2 + 1.0, true},
      {"a one-shot stops at its end", 11, 0, 0.9, 1.0, 1.0, false, 1.0, true},
      {"a one-shot at its end moves no more", 11, 0, 1.0, 0.04, 1.0, false, 1.0, false},
      {"backwards one-shot stops at 0", 11, AnimationTime::kBackwards, 0.05, 1.0, 1.0, false, 0.0,
       true},
      {"backwards one-shot at 0 reports no change", 11, AnimationTime::kBackwards, 0.0, 0.04, 1.0,
       false, 0.0, false},
      {"at 0 moving forwards still changes", 11, 0, 0.0, 0.0, 1.0, false, 0.0, true},
      {"many turns at once", 11, 0, 0.0, 400.1, 1.0, true,
       std::fmod(400.1 * 25.0 / 10.0, 1.0), true},
  };
  for (const auto& c : cases) {
    AnimationTime time = timeOf(c.frames, c.flags, c.speed);
    // This comes after timeOf, because start has just put t at 0 or 1.
    time.t = c.from;
    const bool changed = time.advance(step(c.seconds), c.loop);
    EXPECT_NEAR(c.t, time.t, 1e-9) << c.what;
    EXPECT_EQ(c.changed, changed) << c.what;
    EXPECT_EQ(c.from, time.previousTime) << c.what;
  }
}

TEST(AnimationTimeTest, FramesAndFractionFollowT) {
  AnimationTime time = timeOf(11, 0);
  time.advance(step(0.06), false);  // 1.5 frames
  EXPECT_EQ(1, time.frame0);
  EXPECT_EQ(2, time.frame1);
  EXPECT_NEAR(0.5, time.fraction, 1e-9);
  time.advance(step(10.0), false);  // at t = 1 the second frame lies beyond
  // Frames 0 to 10 exist, so frame1 = 11 is one past the last. The fraction of 0 goes with it.
  EXPECT_EQ(10, time.frame0);
  EXPECT_EQ(11, time.frame1);
  EXPECT_EQ(0.0, time.fraction);
}

TEST(AnimationTimeTest, StartAndResetTakeTheEndTheDirectionLeavesFrom) {
  AnimationTime time = timeOf(11, AnimationTime::kBackwards);
  EXPECT_EQ(1.0, time.t);
  EXPECT_EQ(-1.0f, time.direction);
  time.t = 0.3;
  time.start(0, true);  // keeping the time, only the direction changes
  EXPECT_EQ(0.3, time.t);
  EXPECT_EQ(1.0f, time.direction);
  time.reset();
  EXPECT_EQ(0.0, time.t);
  EXPECT_EQ(0.0, time.previousTime);
  // The direction is changed directly, without start, to show that reset goes by this field when
  // it chooses between 0 and 1.
  time.direction = -1.0f;
  time.reset();
  EXPECT_EQ(1.0, time.t);
}

TEST(AnimationTimeTest, CursorsAtTheEndsAndWraps) {
  AnimationTime time = timeOf(11, 0);
  AnimationCursor start, end;
  time.startCursor(start);
  time.endCursor(end);
  EXPECT_EQ(0, start.frame0);
  EXPECT_EQ(0, start.frame1);
  // The end cursor holds the frame count, 11, not the last index, 10. Backwards, the start cursor
  // takes that same place.
  EXPECT_EQ(11, end.frame0);
  EXPECT_EQ(11, end.frame1);
  time.direction = -1.0f;
  time.startCursor(start);
  EXPECT_EQ(11, start.frame0);

  AnimationTime forwards = timeOf(11, 0);
  forwards.t = 0.2;
  // Setting t by hand leaves the frames stale until this call. Forwards, being at frame 2 after
  // frame 5 means a wrap, and after frame 1 it does not. Backwards the two answers swap.
  forwards.updateFrames();  // frame 2
  EXPECT_TRUE(forwards.hasWrapped(AnimationCursor{5, 6, 0.0}));
  EXPECT_FALSE(forwards.hasWrapped(AnimationCursor{1, 2, 0.0}));
  forwards.direction = -1.0f;
  EXPECT_FALSE(forwards.hasWrapped(AnimationCursor{5, 6, 0.0}));
  EXPECT_TRUE(forwards.hasWrapped(AnimationCursor{1, 2, 0.0}));
}

TEST(AnimationTimeTest, AnimationsOfFewerThanTwoFramesDoNotMove) {
  for (int32_t frames : {1, 0, -7}) {
    AnimationTime time = timeOf(frames, 0);
    EXPECT_EQ(0, time.lastFrame) << frames;
    // With no steps between frames, 1 / lastFrame would be infinite, and 0 times infinity is NaN.
    // Storing 0 keeps t and the fraction at real numbers, and negative counts end up the same way.
    EXPECT_EQ(0.0, time.inverseLastFrame) << frames;
    time.advance(step(1.0), true);
    EXPECT_EQ(0.0, time.t) << frames;
    EXPECT_EQ(0, time.frame0) << frames;
    EXPECT_FALSE(std::isnan(time.fraction)) << frames;
  }
}

TEST(AnimationTimeTest, AStepTooLargeForADoubleMovesNothing) {
  // The speed still fits a float, but 3e38 * 1e300 overflows a double to infinity, which cannot be
  // wrapped into 0 to 1. The NaN speed below tests the one-shot path, where comparisons with the
  // ends would all be false. In both cases t keeps its 0.25.
  AnimationTime time = timeOf(11, 0, 3.0e38);
  time.t = 0.25;
  time.advance(step(1.0e300), true);
  EXPECT_EQ(0.25, time.t);
  time.speed = std::numeric_limits<float>::quiet_NaN();
  time.advance(step(0.04), false);
  EXPECT_EQ(0.25, time.t);
}

}  // namespace
