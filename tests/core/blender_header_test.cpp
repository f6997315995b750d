// The fade envelope: its curves, its steps through time, refused arguments and
// its stream form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/blender_header.h"
#include "core/game_time.h"
#include "core/memory_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// Steps a BlenderHeader through time with frames of a chosen length and compares its level, its
// running flag and its elapsed time with values worked out by hand. Levels set by setLow and
// setHigh enter the curves only when setStart or setFinish is called; run then starts the clock,
// and each update advances it and recomputes the value. The single curves of BlenderFade are also
// tested directly, without a clock. The stream tests compare the 81 bytes written with a
// hand-spelled record, and the same bytes serve elsewhere as a whole-envelope comparison.
const char kBadCoefficient[] =
    "Try to set invalid BlenderFade function coefficient support only [0..0.2..1..20]. Down to 1.";

TimeFrame frameOf(double gameDelta) {
  TimeFrame frame;
  frame.game().delta = gameDelta;
  // The envelope follows the game clock only.
  frame.real().delta = 100.0;
  frame.system().delta = 100.0;
  return frame;
}

// The values after each of `count` updates of `delta` seconds.
std::vector<float> steps(BlenderHeader& envelope, double delta, int count) {
  std::vector<float> values;
  for (int i = 0; i < count; ++i) {
    // Update is expected to return true for a stopped envelope too; whether it still runs must be
    // read from the running flag.
    EXPECT_TRUE(envelope.update(frameOf(delta)));
    values.push_back(envelope.value);
  }
  return values;
}

std::string writtenEnvelope(const BlenderHeader& envelope) {
  MemoryStream s;
  // Two fades of 20 bytes, the value, one flag byte, three doubles and three floats: 40 + 4 + 1 +
  // 24 + 12 = 81.
  EXPECT_EQ(81, envelope.write(s));
  return streamBytes(s);
}

// An envelope with a different value in every field.
BlenderHeader populated() {
  BlenderHeader e;
  e.fadeIn = {0.5, 2.0f, 0.25f, 1.0f};
  // Fade-out levels are held as 1 - level, so from 0 and to 0.75 here stand for a fade from level
  // 1 down to 0.25.
  e.fadeOut = {-1.0, 0.5f, 0.0f, 0.75f};
  e.value = 0.5f;
  e.running = true;
  e.start = 1.5;
  e.end = -1.0;
  e.time = 2.0;
  e.low = 0.25f;
  e.high = 1.0f;
  e.coefficient = 0.5f;
  return e;
}

// Spelled out by hand and not produced by write, so that a mistake made alike in write and read
// cannot cancel itself out.
const std::string kPopulatedBytes =
    // fade-in
    hex("00 00 00 00 00 00 e0 3f") +  // rate 0.5
    hex("00 00 00 40") +              // shape 2
    hex("00 00 80 3e") +              // from 0.25
    hex("00 00 80 3f") +              // to 1
    // fade-out
    hex("00 00 00 00 00 00 f0 bf") +  // rate -1
    hex("00 00 00 3f") +              // shape 0.5
    hex("00 00 00 00") +              // from, stored as 1 - level: 0
    hex("00 00 40 3f") +              // to, stored as 1 - level: 0.75
    hex("00 00 00 3f") +              // value 0.5
    hex("01") +                       // running
    hex("00 00 00 00 00 00 f8 3f") +  // start 1.5
    hex("00 00 00 00 00 00 f0 bf") +  // end -1
    hex("00 00 00 00 00 00 00 40") +  // time 2
    hex("00 00 80 3e") +              // low 0.25
    hex("00 00 80 3f") +              // high 1
    hex("00 00 00 3f");               // coefficient 0.5

void expectSame(const BlenderHeader& a, const BlenderHeader& b) {
  // Comparing the written bytes covers every stored field at once, without a list of fields that
  // has to be kept up to date.
  EXPECT_EQ(writtenEnvelope(a), writtenEnvelope(b));
}

}  // namespace

TEST(BlenderHeader, FadesInLinearlyFromItsStartTime) {
  BlenderHeader e;
  e.setLow(0.0f);
  e.setHigh(1.0f);
  ASSERT_TRUE(e.setStart(1.0, 2.0));
  ASSERT_TRUE(e.run());
  // Times 0.5 to 4.5: nothing up to and including the start, then a quarter
  // per half second, then the high level held.
  const std::vector<float> expected = {0.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f};
  // With start 1 and length 2, the third update is at time 1.5, a quarter of the way through,
  // hence 0.25; the sixth, at time 3, reaches the high level.
  const std::vector<float> got = steps(e, 0.5, int(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(expected[i], got[i]) << "update " << i;
  EXPECT_TRUE(e.running);
  // The clock keeps running after the fade-in is complete, nine updates of 0.5 s, because no
  // finish was set that could stop the envelope.
  EXPECT_DOUBLE_EQ(4.5, e.time);
}

TEST(BlenderHeader, AFinishWithoutFadeDropsToLowInOneUpdateAndStops) {
  BlenderHeader e;
  e.setLow(0.2f);
  ASSERT_TRUE(e.setStart(0.0, 0.0));
  ASSERT_TRUE(e.run());
  // Two updates bring the elapsed time to 1, so the finish given below as 3 seconds ends at 4.
  steps(e, 0.5, 2);
  ASSERT_FLOAT_EQ(1.0f, e.value);

  ASSERT_TRUE(e.setFinish(3.0, 0.0));
  EXPECT_DOUBLE_EQ(4.0, e.end);  // counted from the elapsed time
  EXPECT_DOUBLE_EQ(-1.0, e.start);
  // Held until the end time, then low at once.
  const std::vector<float> got = steps(e, 0.5, 6);
  for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_FLOAT_EQ(1.0f, got[i]) << "update " << i;
  EXPECT_FLOAT_EQ(0.2f, got.back());
  EXPECT_FALSE(e.running);
  // Stopped, it stays where it is.
  steps(e, 0.5, 2);
  EXPECT_FLOAT_EQ(0.2f, e.value);
  // The clock froze when the envelope stopped: the two further updates added nothing.
  EXPECT_DOUBLE_EQ(4.0, e.time);
}

TEST(BlenderHeader, AFadeOutFollowsItsCurveAndStopsAfterItsLength) {
  BlenderHeader e;
  ASSERT_TRUE(e.setStart(0.0, 0.0));
  ASSERT_TRUE(e.setFinish(2.0, 1.25));  // not running: the end is the time given
  EXPECT_DOUBLE_EQ(2.0, e.end);
  EXPECT_FLOAT_EQ(1.0f, e.fadeOutFrom());
  EXPECT_FLOAT_EQ(0.0f, e.fadeOutTo());
  ASSERT_TRUE(e.run());
  const struct {
    float value;
    bool running;
  } expected[] = {
      {1.0f, true}, {1.0f, true}, {1.0f, true},  // 0.5 to 1.5: the fade-in's level
      {1.0f, true},                              // 2: the fade-out begins
      {0.6f, true},                              // 2.5
      {0.2f, true},                              // 3
      {0.0f, false},                             // 3.5: past 2 + 1.25
  };
  // The fade-out starts at 2 and lasts 1.25, so its progress at 2.5 is 0.5 / 1.25 = 0.4 and the
  // level 0.6; at 3 it is 0.8 and 0.2. The next step, 3.5, is past the end at 3.25, where the
  // level becomes 0 and the envelope stops in the same update.
  for (const auto& x : expected) {
    e.update(frameOf(0.5));
    EXPECT_NEAR(x.value, e.value, 1e-6) << "time " << e.time;
    EXPECT_EQ(x.running, e.running) << "time " << e.time;
  }
}

TEST(BlenderHeader, AFadeOutLandingOnItsEndExactlyStopsWithoutReturningToItsLevel) {
  BlenderHeader e;
  ASSERT_TRUE(e.setStart(0.0, 0.0));
  ASSERT_TRUE(e.setFinish(0.5, 1.0));
  ASSERT_TRUE(e.run());
  // Steps of 0.125 s land on 0.5 + 1.0 exactly.
  const std::vector<float> values = steps(e, 0.125, 16);
  for (size_t i = 1; i < values.size(); ++i) {
    EXPECT_LE(values[i], values[i - 1]) << "step " << i;
  }
  EXPECT_FLOAT_EQ(0.0f, values.back());
  EXPECT_FALSE(e.running);
}

TEST(BlenderHeader, AFadeInOfLengthZeroJumpsToHighAtItsStart) {
  BlenderHeader e;
  // The high level is set before setStart, which copies it into the curve; the other way round the
  // jump would go to the old level.
  e.setHigh(0.8f);
  ASSERT_TRUE(e.setStart(2.0, 0.0));
  ASSERT_TRUE(e.run());
  // The updates fall on times 1, 2 and 3. With no length the start time itself already shows the
  // high level, unlike a fade with a length, which is still at its low level there.
  const std::vector<float> got = steps(e, 1.0, 3);
  EXPECT_EQ((std::vector<float>{0.0f, 0.8f, 0.8f}), got);
}

TEST(BlenderHeader, CurvesFollowTheirShape) {
  struct Case {
    float coefficient;
    double u;
    float from, to;
    double expected;
  } cases[] = {
      // Linear.
      {1.0f, 0.25, 0.0f, 1.0f, 0.25},
      {1.0f, 0.5, 0.2f, 0.6f, 0.4},
      // 0.2 (shape 5): flat around the middle.
      {0.2f, 0.1, 0.0f, 1.0f, 0.33616},
      {0.2f, 0.25, 0.0f, 1.0f, 0.484375},
      {0.2f, 0.49, 0.0f, 1.0f, 0.5},
      {0.2f, 0.75, 0.0f, 1.0f, 0.515625},
      {0.2f, 0.9, 0.2f, 0.6f, 0.465536},
      // 20 (shape 0.05): a jump at the middle.
      {20.0f, 0.1, 0.0f, 1.0f, 0.0055476},
      {20.0f, 0.49, 0.0f, 1.0f, 0.0888299},
      {20.0f, 0.51, 0.0f, 1.0f, 0.9111701},
      {20.0f, 0.9, 0.2f, 0.6f, 0.597781},
      // Outside the curve: the levels themselves.
      {0.2f, -0.5, 0.2f, 0.6f, 0.2},
      {20.0f, 1.5, 0.2f, 0.6f, 0.6},
  };
  // The shape is the reciprocal of the coefficient, and the two halves of the curve mirror each
  // other about the middle. For shape 5 at 0.1 the expected value is 0.5 * (1 - 0.8^5) = 0.33616,
  // and at 0.9 it is 0.66384, scaled to 0.2 + 0.4 * 0.66384 = 0.465536.
  for (const Case& c : cases) {
    BlenderFade fade;
    ASSERT_TRUE(fade.set(1.0, c.coefficient, c.from, c.to));
    EXPECT_NEAR(c.expected, fade.evaluate(c.u), 1e-6) << "coefficient " << c.coefficient << " at " << c.u;
  }
}

TEST(BlenderHeader, ALengthOfZeroIsImmediate) {
  BlenderFade fade;
  ASSERT_TRUE(fade.set(0.0, 1.0f, 0.25f, 0.75f));
  // A rate of -1 marks a fade without length, for which no reciprocal exists; evaluate then gives
  // the final level even at progress 0. Otherwise the rate is 1 / length, such as 0.25 for 4
  // seconds.
  EXPECT_EQ(-1.0, fade.rate);
  EXPECT_FLOAT_EQ(0.75f, float(fade.evaluate(0.0)));
  ASSERT_TRUE(fade.set(4.0, 2.0f, 0.25f, 0.75f));
  EXPECT_EQ(0.25, fade.rate);
  EXPECT_FLOAT_EQ(0.5f, fade.shape);
}

TEST(BlenderHeader, CoefficientsOutsideTheRangeAreRefusedAsLinear) {
  struct Case {
    float coefficient;
    bool ok;
  } cases[] = {
      {21.0f, false}, {-0.5f, false}, {std::numeric_limits<float>::quiet_NaN(), false},
      {20.0f, true},  {0.2f, true},   {0.0f, true},
  };
  for (const Case& c : cases) {
    LogCapture log;
    BlenderFade fade;
    // The bounds 0.2 and 20 themselves are accepted, and so is 0, without a message. NaN is
    // refused like a number out of range.
    EXPECT_EQ(c.ok, fade.set(2.0, c.coefficient, 0.1f, 0.9f)) << c.coefficient;
    EXPECT_EQ(c.ok ? 0 : 1, log.count(kBadCoefficient)) << c.coefficient;
    // Levels and rate are taken either way.
    EXPECT_EQ(0.5, fade.rate);
    EXPECT_FLOAT_EQ(0.1f, fade.from);
    EXPECT_FLOAT_EQ(0.9f, fade.to);
    if (!c.ok) {
      EXPECT_EQ(1.0f, fade.shape);
    }
  }
}

TEST(BlenderHeader, AnEnvelopeWithABadCoefficientSetsOnlyTheCurveItFades) {
  LogCapture log;
  BlenderHeader e;
  e.coefficient = 21.0f;
  const BlenderFade fadeOutBefore = e.fadeOut;
  // False does not mean unchanged here: the start time and the fade-in, with rate 1 / 2 and linear
  // shape, are stored all the same. Only the other curve must stay as it was.
  EXPECT_FALSE(e.setStart(1.0, 2.0));
  EXPECT_TRUE(log.has(kBadCoefficient));
  EXPECT_DOUBLE_EQ(1.0, e.start);
  EXPECT_EQ(0.5, e.fadeIn.rate);
  EXPECT_EQ(1.0f, e.fadeIn.shape);
  EXPECT_EQ(fadeOutBefore.from, e.fadeOut.from);
  EXPECT_EQ(fadeOutBefore.to, e.fadeOut.to);

  // A coefficient of 0 means linear.
  BlenderHeader zero;
  ASSERT_TRUE(zero.setStart(0.0, 1.0));
  EXPECT_EQ(1.0f, zero.coefficient);
  EXPECT_EQ(1.0f, zero.fadeIn.shape);
  zero.coefficient = 0.2f;
  // The coefficient is read when a curve is set, so the new 0.2 shapes the fade-out as 1 / 0.2 =
  // 5.
  ASSERT_TRUE(zero.setFinish(1.0, 1.0));
  EXPECT_FLOAT_EQ(5.0f, zero.fadeOut.shape);
}

TEST(BlenderHeader, RefusedTimesAndLengthsAreLogged) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    bool finish;
    double time, length;
    const char* message;
  } cases[] = {
      {false, -1.0, 1.0, "BlenderHeader: start must be more than 0"},
      {false, nan, 1.0, "BlenderHeader: start must be more than 0"},
      {false, 1.0, -0.5, "BlenderHeader: start blend must be positive or zero"},
      {false, 1.0, nan, "BlenderHeader: start blend must be positive or zero"},
      {true, -1.0, 1.0, "BlenderHeader: end must be more than 0"},
      {true, nan, 1.0, "BlenderHeader: end must be more than 0"},
      {true, 1.0, -0.5, "BlenderHeader: end blend must be positive or zero"},
      {true, 1.0, nan, "BlenderHeader: end blend must be positive or zero"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    BlenderHeader e;
    const BlenderHeader before = e;
    EXPECT_FALSE(c.finish ? e.setFinish(c.time, c.length) : e.setStart(c.time, c.length));
    // The whole log is compared, so each refusal must give exactly one message. Zero is accepted
    // for both arguments, as the setStart(0.0, 0.0) calls in other tests show.
    EXPECT_EQ(std::vector<std::string>{c.message}, log.texts());
    // The time is kept; the curves are not touched.
    if (!std::isnan(c.time)) {
      EXPECT_EQ(c.time, c.finish ? e.end : e.start) << c.message;
    }
    EXPECT_EQ(before.fadeIn.rate, e.fadeIn.rate) << c.message;
    EXPECT_EQ(before.fadeOut.rate, e.fadeOut.rate) << c.message;
  }
}

TEST(BlenderHeader, RunIsRefusedWhileALevelIsShowing) {
  BlenderHeader e;
  ASSERT_TRUE(e.setStart(0.0, 1.0));
  ASSERT_TRUE(e.run());
  e.update(frameOf(0.3));
  ASSERT_FLOAT_EQ(0.3f, e.value);
  ASSERT_TRUE(e.isEnabled());

  // The refused call must not rewind the fade: level and elapsed time stay at 0.3.
  EXPECT_FALSE(e.run());
  EXPECT_FLOAT_EQ(0.3f, e.value);
  EXPECT_DOUBLE_EQ(0.3, e.time);

  // Stopping also clears the value, and that is what lets the next run succeed; it starts again
  // from time 0.
  e.stop();
  EXPECT_FALSE(e.running);
  EXPECT_EQ(0.0f, e.value);
  EXPECT_FALSE(e.isEnabled());
  EXPECT_TRUE(e.run());
  EXPECT_EQ(0.0f, e.value);
  EXPECT_EQ(0.0, e.time);
  e.update(frameOf(0.5));
  EXPECT_FLOAT_EQ(0.5f, e.value);
}

TEST(BlenderHeader, RunningAtLevelZeroMayRunAgain) {
  BlenderHeader e;
  ASSERT_TRUE(e.setStart(5.0, 1.0));
  ASSERT_TRUE(e.run());
  // At time 1 the start at 5 is still ahead, so the level is 0 although the envelope runs. The
  // refusal to run again depends on the level showing, not on the running flag, and here the clock
  // simply goes back to 0.
  e.update(frameOf(1.0));
  ASSERT_TRUE(e.running);
  EXPECT_TRUE(e.run());
  EXPECT_EQ(0.0, e.time);
}

TEST(BlenderHeader, RestartFromCurrentFadesOnFromTheLevelItHolds) {
  BlenderHeader e;
  ASSERT_TRUE(e.setStart(0.0, 2.0));
  ASSERT_TRUE(e.run());
  e.update(frameOf(1.0));
  ASSERT_FLOAT_EQ(0.5f, e.value);
  e.restartFromCurrent();
  // The level held at the restart becomes the new low level, so the envelope continues from 0.5
  // instead of dropping to 0.
  EXPECT_FLOAT_EQ(0.5f, e.low);
  EXPECT_EQ(0.0, e.time);
  EXPECT_TRUE(e.running);

  // Stopped, the low level stays.
  BlenderHeader stopped;
  stopped.setLow(0.125f);
  // A stopped envelope has no current level to take over, but the call still sets it running.
  stopped.restartFromCurrent();
  EXPECT_EQ(0.125f, stopped.low);
  EXPECT_TRUE(stopped.running);
}

TEST(BlenderHeader, NewLevelsWaitForTheNextStartOrFinish) {
  BlenderHeader e;
  ASSERT_TRUE(e.setStart(0.0, 1.0));
  ASSERT_TRUE(e.setHigh(0.5f));
  ASSERT_TRUE(e.setLow(0.25f));
  ASSERT_TRUE(e.run());
  // The curve was filled by setStart before the levels changed, so it still ends at 1 and not at
  // the new 0.5.
  e.update(frameOf(2.0));
  EXPECT_FLOAT_EQ(1.0f, e.value);
  // Since the envelope runs, the new curve begins at the shown level 1 and not at the low level
  // 0.25, while its end is the new high level.
  ASSERT_TRUE(e.setStart(0.0, 0.0));  // running: from the level it shows
  EXPECT_FLOAT_EQ(1.0f, e.fadeIn.from);
  EXPECT_FLOAT_EQ(0.5f, e.fadeIn.to);
  e.update(frameOf(0.1));
  EXPECT_FLOAT_EQ(0.5f, e.value);
}

TEST(BlenderHeader, StreamFormFollowsTheFieldTable) {
  MemoryStream out;
  ASSERT_EQ(81, populated().write(out));
  EXPECT_EQ(hexOf(kPopulatedBytes), hexOf(streamBytes(out)));

  MemoryStream in(kPopulatedBytes.data(), int32_t(kPopulatedBytes.size()));
  BlenderHeader loaded;
  ASSERT_EQ(81, loaded.read(in));
  // The stream must stand just behind the record, as whatever is stored next is read from there.
  EXPECT_EQ(81, in.tell());
  EXPECT_EQ(0.5, loaded.fadeIn.rate);
  EXPECT_EQ(2.0f, loaded.fadeIn.shape);
  EXPECT_EQ(0.75f, loaded.fadeOut.to);
  EXPECT_EQ(0.5f, loaded.value);
  EXPECT_TRUE(loaded.running);
  EXPECT_EQ(1.5, loaded.start);
  EXPECT_EQ(-1.0, loaded.end);
  EXPECT_EQ(2.0, loaded.time);
  EXPECT_EQ(0.25f, loaded.low);
  EXPECT_EQ(1.0f, loaded.high);
  EXPECT_EQ(0.5f, loaded.coefficient);
}

TEST(BlenderHeader, AFreshEnvelopeRoundTripsIn81Bytes) {
  const std::string bytes = writtenEnvelope(BlenderHeader());
  ASSERT_EQ(81u, bytes.size());
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  // Loading into an envelope full of other values reveals a field that read forgets; in a fresh
  // one it would match by chance.
  BlenderHeader loaded = populated();
  ASSERT_EQ(81, loaded.read(in));
  EXPECT_EQ(hexOf(bytes), hexOf(writtenEnvelope(loaded)));
}

TEST(BlenderHeader, ACutRecordLeavesTheEnvelopeAsItWas) {
  // Even with 80 bytes, where only the last byte of the coefficient is lacking, nothing may be
  // taken over.
  for (size_t n = 0; n < kPopulatedBytes.size(); ++n) {
    MemoryStream in(kPopulatedBytes.data(), int32_t(n));
    BlenderHeader e;
    EXPECT_LT(e.read(in), 0) << n << " bytes";
    expectSame(BlenderHeader(), e);
  }
}

TEST(BlenderHeader, AnyNonZeroRunningByteReadsAsRunning) {
  std::string bytes = kPopulatedBytes;
  // The flag sits at byte 44, behind two fades of 20 bytes and the 4-byte value. A stored 2 is
  // read as true and written back as 1, so the output equals the original record again.
  bytes[44] = '\x02';
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  BlenderHeader e;
  ASSERT_EQ(81, e.read(in));
  EXPECT_TRUE(e.running);
  EXPECT_EQ(kPopulatedBytes, writtenEnvelope(e));
}
