// A time frame cut to the share of it that a fade envelope has run.
#include <gtest/gtest.h>

#include "core/blender_header.h"
#include "core/game_time.h"

TEST(TimeFrameLimitToBlend, TheGameDeltaIsCutToTheTimeSinceTheStart) {
  struct Case {
    const char* what;
    double start;
    double time;
    double expected;  // of a game delta of 0.05
  } cases[] = {
      {"began inside the frame", 1.0, 1.02, 0.02},
      {"began long ago", 1.0, 3.0, 0.05},
      {"began exactly a frame ago", 1.0, 1.05, 0.05},
      {"start 0 is not subtracted", 0.0, 0.01, 0.01},
      {"no fade-in: the whole run counts", -1.0, 0.03, 0.03},
      {"no fade-in, run longer than the frame", -1.0, 4.0, 0.05},
      {"not begun yet", 2.0, 1.5, 0.0},
  };
  for (const Case& c : cases) {
    TimeFrame source;
    for (int i = 0; i < 3; ++i) {
      source.clocks[i].total = 10.0 + i;
      source.clocks[i].delta = 0.05;
      source.clocks[i].carry = 0.5 + i;
    }
    BlenderHeader envelope;
    envelope.start = c.start;
    envelope.time = c.time;

    TimeFrame limited;
    limited.setDeltas(99.0);
    limited.limitToBlend(source, envelope);
    EXPECT_NEAR(c.expected, limited.game().delta, 1e-12) << c.what;
    // Everything else is the source's.
    EXPECT_EQ(10.0, limited.game().total) << c.what;
    EXPECT_EQ(0.5, limited.game().carry) << c.what;
    for (int i = 1; i < 3; ++i) {
      EXPECT_EQ(source.clocks[i].total, limited.clocks[i].total) << c.what;
      EXPECT_EQ(0.05, limited.clocks[i].delta) << c.what;
      EXPECT_EQ(source.clocks[i].carry, limited.clocks[i].carry) << c.what;
    }
  }
}

TEST(TimeFrameLimitToBlend, AnEnvelopeJustStartedByAnUpdateGetsItsShare) {
  // The way animations use it: the envelope is advanced with the frame, then
  // the frame is cut for what the envelope drives.
  BlenderHeader envelope;
  ASSERT_TRUE(envelope.setStart(0.125, 0.5));
  ASSERT_TRUE(envelope.run());
  TimeFrame frame;
  frame.setDeltas(0.1);
  envelope.update(frame);
  TimeFrame limited;
  limited.limitToBlend(frame, envelope);
  EXPECT_EQ(0.0, limited.game().delta);
  envelope.update(frame);
  limited.limitToBlend(frame, envelope);
  EXPECT_NEAR(0.075, limited.game().delta, 1e-12);
  envelope.update(frame);
  limited.limitToBlend(frame, envelope);
  EXPECT_NEAR(0.1, limited.game().delta, 1e-12);
}
