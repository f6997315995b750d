// The quaternion smoother: construction, the slerp cascade, the steered
// target (`turn`), and its saved form checked against bytes written from the
// record layout, including damaged saved data.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/memory_stream.h"
#include "core/quad_smoother.h"
#include "tests/core/maths_expect.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// A rotation by `angle` radians about the world up axis.
Quaternion aboutY(double angle) {
  return Quaternion(0.0f, float(std::sin(angle / 2)), 0.0f, float(std::cos(angle / 2)));
}

// The orientation that looks along (0, −sin θ, cos θ): identity pitched by θ
// about the X axis.
Matrix33 pitchedBy(double theta) {
  Matrix33 m;
  m.row[0] = Vector3(1, 0, 0);
  m.row[1] = Vector3(0, float(std::cos(theta)), float(std::sin(theta)));
  m.row[2] = Vector3(0, float(-std::sin(theta)), float(std::cos(theta)));
  return m;
}

// Two stages with delays 0.5 and 1: set to (0, 1, 0, 0) at 4.0, then
// targeted at (1, 0, 0, 0) at 4.5 without a follow.
const std::string& writtenGolden() {
  static const std::string bytes =
      hex("00 00 00 00 00 00 10 40") +  // f64 start time 4.0
      hex("00 00 80 3f") +              // target X.x 1
      hex("00 00 00 00") +              // target X.y 0
      hex("00 00 00 00") +              // target X.z 0
      hex("00 00 00 00") +              // target Y.x 0
      hex("00 00 80 bf") +              // target Y.y -1
      hex("00 00 00 00") +              // target Y.z 0
      hex("00 00 00 00") +              // target Z.x 0
      hex("00 00 00 00") +              // target Z.y 0
      hex("00 00 80 bf") +              // target Z.z -1
      hex("00 00 80 3f") +              // output x 1
      hex("00 00 00 00") +              // output y 0
      hex("00 00 00 00") +              // output z 0
      hex("00 00 00 00") +              // output w 0
      hex("02 00 00 00") +              // u32 stage count 2
      hex("00 00 00 3f") +              // stage 0 delay 0.5
      hex("00 00 80 3f") +              // stage 0 x 1
      hex("00 00 00 00") +              // stage 0 y 0
      hex("00 00 00 00") +              // stage 0 z 0
      hex("00 00 00 00") +              // stage 0 w 0
      hex("00 00 00 00") +              // stage 0 reserved
      hex("00 00 00 00 00 00 12 40") +  // stage 0 time 4.5
      hex("00 00 80 3f") +              // stage 1 delay 1
      hex("00 00 00 00") +              // stage 1 x 0
      hex("00 00 80 3f") +              // stage 1 y 1
      hex("00 00 00 00") +              // stage 1 z 0
      hex("00 00 00 00") +              // stage 1 w 0
      hex("00 00 00 00") +              // stage 1 reserved
      hex("00 00 00 00 00 00 10 40");   // stage 1 time 4.0
  return bytes;
}

// Three stages as a load leaves them (every stage at the output, stamped
// -1, start time -1), with reserved bytes the smoother must carry.
const std::string& loadedGolden() {
  static const std::string bytes =
      hex("00 00 00 00 00 00 f0 bf") +  // f64 start time -1
      hex("00 00 00 00") +              // target X.x 0
      hex("00 00 00 00") +              // target X.y 0
      hex("00 00 80 3f") +              // target X.z 1
      hex("00 00 00 00") +              // target Y.x 0
      hex("00 00 80 3f") +              // target Y.y 1
      hex("00 00 00 00") +              // target Y.z 0
      hex("00 00 80 bf") +              // target Z.x -1
      hex("00 00 00 00") +              // target Z.y 0
      hex("00 00 00 00") +              // target Z.z 0
      hex("00 00 00 00") +              // output x 0
      hex("00 00 00 00") +              // output y 0
      hex("00 00 80 3f") +              // output z 1
      hex("00 00 00 00") +              // output w 0
      hex("03 00 00 00") +              // u32 stage count 3
      hex("00 00 80 3e") +              // stage 0 delay 0.25
      hex("00 00 00 00") +              // stage 0 x 0
      hex("00 00 00 00") +              // stage 0 y 0
      hex("00 00 80 3f") +              // stage 0 z 1
      hex("00 00 00 00") +              // stage 0 w 0
      hex("de ad be ef") +              // stage 0 reserved
      hex("00 00 00 00 00 00 f0 bf") +  // stage 0 time -1
      hex("00 00 00 3f") +              // stage 1 delay 0.5
      hex("00 00 00 00") +              // stage 1 x 0
      hex("00 00 00 00") +              // stage 1 y 0
      hex("00 00 80 3f") +              // stage 1 z 1
      hex("00 00 00 00") +              // stage 1 w 0
      hex("01 02 03 04") +              // stage 1 reserved
      hex("00 00 00 00 00 00 f0 bf") +  // stage 1 time -1
      hex("00 00 40 3f") +              // stage 2 delay 0.75
      hex("00 00 00 00") +              // stage 2 x 0
      hex("00 00 00 00") +              // stage 2 y 0
      hex("00 00 80 3f") +              // stage 2 z 1
      hex("00 00 00 00") +              // stage 2 w 0
      hex("00 00 00 00") +              // stage 2 reserved
      hex("00 00 00 00 00 00 f0 bf");   // stage 2 time -1
  return bytes;
}

// The fixed part of a record (start 0, zero target and output) followed by
// a stage count.
std::string headerWithCount(const char* countHex) {
  return std::string(60, '\0') + hex(countHex);
}

}  // namespace

TEST(QuadSmoother, DefaultConstructionIsEmptyWithAZeroOutput) {
  LogCapture log;
  {
    QuadSmoother s;
    EXPECT_EQ(0, s.stageCount());
    EXPECT_EQ(Quaternion(0, 0, 0, 0), s.output());
    EXPECT_EQ(0.0, s.startTime());
    expectNear(Matrix33(0.0f), s.target(), 0.0f);
  }
  EXPECT_TRUE(log.texts().empty());
}

TEST(QuadSmoother, CountedConstructionTakesTheDelays) {
  const float delays[] = {0.1f, 0.7f, 2.0f};
  QuadSmoother s(3, delays);
  EXPECT_EQ(identityQuaternion(), s.output());
  ASSERT_EQ(3, s.stageCount());
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(delays[i], s.stage(i).delay);
    EXPECT_EQ(Quaternion(0, 0, 0, 0), s.stage(i).value);
    EXPECT_EQ(0u, s.stage(i).reserved);
    EXPECT_EQ(0.0, s.stage(i).time);
  }
  QuadSmoother plain(2);
  EXPECT_EQ(0.0f, plain.stage(1).delay);
  s.release();
  plain.release();
}

TEST(QuadSmoother, DestroyingWithStagesLogsTheError) {
  LogCapture log;
  { QuadSmoother s(2); }
  EXPECT_EQ(1, log.count("Release quad smooth before destructor call"));
  log.clear();
  { QuadSmoother s(2); s.release(); }
  { QuadSmoother s; s.resize(4, 0.1f, 0.1f); s.resize(0, 0.0f, 0.0f); }
  EXPECT_TRUE(log.texts().empty());
}

TEST(QuadSmoother, SetAllPutsEverythingAtTheOrientationStampedNow) {
  QuadSmoother s;
  s.resize(3, 0.2f, 0.2f);
  const Quaternion q = aboutY(0.8);
  s.setAll(q, frameAt(12.0));
  EXPECT_EQ(q, s.output());
  EXPECT_EQ(12.0, s.startTime());
  expectNear(quaternionToMatrix3(q), s.target(), 0.0f);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(q, s.stage(i).value);
    EXPECT_EQ(12.0, s.stage(i).time);
  }
  s.release();
}

TEST(QuadSmoother, SetFromMatrixTakesTheMatrixRotation) {
  QuadSmoother s(2);
  s.setFromMatrix(pitchedBy(0.5), frameAt(3.0));
  // Half the angle about X.
  expectNear(Quaternion(float(std::sin(0.25)), 0, 0, float(std::cos(0.25))), s.output());
  expectNear(pitchedBy(0.5), s.target());
  EXPECT_EQ(s.output(), s.stage(1).value);
  EXPECT_EQ(3.0, s.stage(1).time);
  s.release();
}

TEST(QuadSmoother, SetTargetWithoutStagesSetsOutputAndTarget) {
  QuadSmoother s;
  const Quaternion q = aboutY(-1.0);
  s.setTarget(q, frameAt(1.0));
  EXPECT_EQ(q, s.output());
  expectNear(quaternionToMatrix3(q), s.target(), 0.0f);
  EXPECT_EQ(0, s.stageCount());
}

// Stage 1 of a two-stage chain primed with the identity at 10 and given a
// quarter turn about Y: it turns by the weight's share of the quarter turn.
TEST(QuadSmoother, FollowSlerpsEachStageByItsWeight) {
  struct Case {
    const char* name;
    float delay;
    double targetTime;
    double share;  // of the quarter turn that stage 1 makes
  } cases[] = {
      {"newer target", 0.4f, 10.2, 1.0 - std::exp(-0.2 / double(0.4f))},
      {"long delay", 2.0f, 10.5, 1.0 - std::exp(-0.5 / 2.0)},
      {"equal stamps", 0.4f, 10.0, 0.0},
      {"delay 0", 0.0f, 10.001, 1.0},
      {"delay 0, equal stamps", 0.0f, 10.0, 0.0},
  };
  const double quarter = std::acos(-1.0) / 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float delays[] = {0.0f, c.delay};
    QuadSmoother s(2, delays);
    s.setAll(identityQuaternion(), frameAt(10.0));
    s.setTarget(aboutY(quarter), frameAt(c.targetTime));
    s.follow(frameAt(c.targetTime));
    const Quaternion& got = s.stage(1).value;
    ASSERT_FALSE(std::isnan(got.x) || std::isnan(got.w));
    expectNear(aboutY(quarter * c.share), got);
    EXPECT_NEAR(10.0 * (1.0 - c.share) + c.targetTime * c.share, s.stage(1).time, 1e-9);
    EXPECT_EQ(got, s.output());
    s.release();
  }
}

TEST(QuadSmoother, FreshZeroStagesNeverTurnIntoNaN) {
  QuadSmoother s;
  s.resize(3, 0.1f, 0.1f);
  s.follow(frameAt(1.0));
  EXPECT_EQ(Quaternion(0, 0, 0, 0), s.output());
  s.setTarget(identityQuaternion(), frameAt(2.0));
  s.follow(frameAt(2.0));
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    expectNear(identityQuaternion(), s.stage(i).value, 1e-4f);
  }
  s.release();
}

TEST(QuadSmoother, ResetRestartsTheChainAtTheNextFollow) {
  QuadSmoother s;
  s.resize(3, 0.3f, 0.3f);
  s.setAll(aboutY(0.2), frameAt(5.0));
  s.setTarget(aboutY(1.2), frameAt(6.0));  // the output follows the target here
  s.reset();
  EXPECT_EQ(-1.0, s.startTime());
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(aboutY(1.2), s.stage(i).value);
    EXPECT_EQ(-1.0, s.stage(i).time);
  }
  s.follow(frameAt(9.0));
  EXPECT_EQ(9.0, s.startTime());
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(aboutY(1.2), s.stage(i).value);
    EXPECT_EQ(9.0, s.stage(i).time);
  }
  EXPECT_EQ(aboutY(1.2), s.output());
  s.release();
}

// Turning from an orientation pitched by θ: the target ends up looking along
// (cos φ sin a, −sin φ, cos φ cos a) with a = −0.01·yaw and φ the pitch it
// keeps, and its X row level.
TEST(QuadSmoother, TurnSteersTheTarget) {
  const double steep = std::asin(0.97);
  struct Case {
    const char* name;
    double theta;
    float yaw;
    float pitch;
    double phi;  // expected pitch afterwards
  } cases[] = {
      {"yaw alone", 0.0, 100.0f, 0.0f, 0.0},
      {"pitch 40 acts as 25", 0.0, 0.0f, 40.0f, 0.25},
      {"pitch -40 acts as -25", 0.0, 0.0f, -40.0f, -0.25},
      {"yaw and pitch", 0.3, -30.0f, 10.0f, 0.4},
      {"pitch up to 0.9757 is kept", 1.1, 0.0f, 25.0f, 1.35},
      {"pitch past 0.98 dropped, yaw kept", steep, 50.0f, 10.0f, steep},
      {"pitch back from the limit kept", steep, 50.0f, -10.0f, steep - 0.1},
      {"pitch past -0.98 dropped, yaw kept", -steep, -20.0f, -10.0f, -steep},
      {"pitch 25 from 1.2 dropped", 1.2, 0.0f, 25.0f, 1.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuadSmoother s(2);
    s.setFromMatrix(pitchedBy(c.theta), frameAt(1.0));
    const Quaternion before = s.output();
    s.turn(c.yaw, c.pitch, frameAt(2.0));

    const double a = -0.01 * c.yaw;
    const Vector3 z(float(std::cos(c.phi) * std::sin(a)), float(-std::sin(c.phi)),
                    float(std::cos(c.phi) * std::cos(a)));
    const Vector3 x(float(std::cos(a)), 0.0f, float(-std::sin(a)));
    expectNear(z, s.target().row[2]);
    expectNear(x, s.target().row[0]);
    expectNear(cross(z, x), s.target().row[1]);

    // Stage 0 holds the turned orientation stamped now; the output waits
    // for the next follow.
    expectNear(s.target(), quaternionToMatrix3(s.stage(0).value), 0.0f);
    EXPECT_EQ(2.0, s.stage(0).time);
    EXPECT_EQ(before, s.output());
    EXPECT_EQ(before, s.stage(1).value);
    s.release();
  }
}

// The input system's stop releases the rigs' stages; a turn after that must
// only steer the target.
TEST(QuadSmoother, TurnWithoutStagesChangesOnlyTheTarget) {
  QuadSmoother released(2);
  released.setAll(identityQuaternion(), frameAt(1.0));
  released.resize(0, 0.0f, 0.0f);
  QuadSmoother neverSized;
  neverSized.setAll(identityQuaternion(), frameAt(1.0));
  for (QuadSmoother* s : {&released, &neverSized}) {
    s->turn(100.0f, 0.0f, frameAt(2.0));
    EXPECT_EQ(0, s->stageCount());
    expectNear(Vector3(float(std::sin(-1.0)), 0.0f, float(std::cos(-1.0))), s->target().row[2]);
    EXPECT_EQ(identityQuaternion(), s->output());
    EXPECT_EQ(1.0, s->startTime());
  }
  // Sized again, the chain picks up the turned target.
  released.resize(2, 0.1f, 0.1f);
  released.setFromMatrix(released.target(), frameAt(3.0));
  expectNear(Vector3(float(std::sin(-1.0)), 0.0f, float(std::cos(-1.0))),
             quaternionToMatrix3(released.stage(1).value).row[2]);
  released.release();
}

TEST(QuadSmoother, WritesTheRecordLayout) {
  const float delays[] = {0.5f, 1.0f};
  QuadSmoother s(2, delays);
  s.setAll(Quaternion(0, 1, 0, 0), frameAt(4.0));
  s.setTarget(Quaternion(1, 0, 0, 0), frameAt(4.5));
  MemoryStream out;
  EXPECT_EQ(128, s.write(out));
  EXPECT_EQ(hexOf(writtenGolden()), hexOf(streamBytes(out)));
  s.release();
}

TEST(QuadSmoother, ReadsTheRecordLayoutAndWritesItBackUnchanged) {
  MemoryStream in;
  fillStream(in, loadedGolden());
  QuadSmoother s(5);  // replaced by the read
  ASSERT_EQ(160, s.read(in));
  EXPECT_EQ(160, in.tell());
  EXPECT_EQ(-1.0, s.startTime());
  EXPECT_EQ(Quaternion(0, 0, 1, 0), s.output());
  EXPECT_EQ(Vector3(0, 0, 1), s.target().row[0]);
  EXPECT_EQ(Vector3(0, 1, 0), s.target().row[1]);
  EXPECT_EQ(Vector3(-1, 0, 0), s.target().row[2]);
  ASSERT_EQ(3, s.stageCount());
  const float delays[] = {0.25f, 0.5f, 0.75f};
  const uint32_t reserved[] = {0xefbeaddeu, 0x04030201u, 0u};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(delays[i], s.stage(i).delay);
    EXPECT_EQ(reserved[i], s.stage(i).reserved);
  }
  MemoryStream out;
  EXPECT_EQ(160, s.write(out));
  EXPECT_EQ(hexOf(loadedGolden()), hexOf(streamBytes(out)));
  s.release();
}

TEST(QuadSmoother, AfterReadTheFirstFollowRestartsAtTheSavedOutput) {
  MemoryStream in;
  fillStream(in, writtenGolden());
  QuadSmoother s;
  ASSERT_EQ(128, s.read(in));
  // The stored stages (1, 0, 0, 0) at 4.5 and (0, 1, 0, 0) at 4.0 are gone.
  EXPECT_EQ(-1.0, s.startTime());
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Quaternion(1, 0, 0, 0), s.stage(i).value);
    EXPECT_EQ(-1.0, s.stage(i).time);
  }
  EXPECT_EQ(0.5f, s.stage(0).delay);
  EXPECT_EQ(1.0f, s.stage(1).delay);
  s.follow(frameAt(20.0));
  EXPECT_EQ(20.0, s.startTime());
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Quaternion(1, 0, 0, 0), s.stage(i).value);
    EXPECT_EQ(20.0, s.stage(i).time);
  }
  EXPECT_EQ(Quaternion(1, 0, 0, 0), s.output());
  s.release();
}

TEST(QuadSmoother, DamagedRecordsAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"count above the ceiling", headerWithCount("41 00 00 00") + std::string(65 * 32, '\0'),
       "Quad smoother stage count [65] is above the limit of 64 in saved data"},
      {"count of four billion", headerWithCount("ff ff ff ff"),
       "Quad smoother stage count [4294967295] is above the limit of 64 in saved data"},
      {"count the bytes cannot hold", headerWithCount("02 00 00 00") + std::string(32 + 31, '\0'),
       "Quad smoother stage count [2] is more than the saved data holds"},
      {"header cut short", std::string(59, '\0'), "Quad smoother is truncated in saved data"},
      {"delay not a number", headerWithCount("01 00 00 00") + hex("00 00 c0 7f") +
                                 std::string(28, '\0'),
       "Quad smoother holds a value that is not a finite number in saved data"},
      {"target not a number", std::string(8, '\0') + hex("00 00 c0 ff") + std::string(52, '\0'),
       "Quad smoother holds a value that is not a finite number in saved data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    QuadSmoother s(3);
    s.setAll(aboutY(0.5), frameAt(1.0));
    MemoryStream in;
    fillStream(in, c.bytes);
    EXPECT_LT(s.read(in), 0);
    EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
    EXPECT_EQ(0, s.stageCount());
    EXPECT_EQ(aboutY(0.5), s.output());
    EXPECT_EQ(1.0, s.startTime());

    // Still usable: turned, sized and fed again, and a sound record reads.
    s.turn(10.0f, 5.0f, frameAt(2.0));
    EXPECT_EQ(2, s.resize(2, 0.1f, 0.1f));
    s.setAll(aboutY(0.1), frameAt(2.0));
    EXPECT_EQ(aboutY(0.1), s.output());
    MemoryStream good;
    fillStream(good, writtenGolden());
    EXPECT_EQ(128, s.read(good));
    EXPECT_EQ(2, s.stageCount());
    s.release();
  }
}
