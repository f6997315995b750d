// The vector smoother: the cascade, unstamped stages, and its saved form
// checked against bytes written from the record layout, including damaged
// saved data.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/memory_stream.h"
#include "core/vector_smoother.h"
#include "tests/core/maths_expect.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// A two-stage smoother as written below: delays 0.25 and 0.5, reset to
// (1, 2, 3) at 2.0, then stage 0 set to (4, 5, 6) at 2.5.
const std::string& writtenVectorGolden() {
  static const std::string bytes =
      hex("00 00 00 00 00 00 00 00") +  // f64 spare, 0
      hex("00 00 80 3f") +              // output x 1
      hex("00 00 00 40") +              // output y 2
      hex("00 00 40 40") +              // output z 3
      hex("02 00 00 00") +              // u32 stage count 2
      hex("00 00 80 3e") +              // stage 0 delay 0.25
      hex("00 00 80 40") +              // stage 0 x 4
      hex("00 00 a0 40") +              // stage 0 y 5
      hex("00 00 c0 40") +              // stage 0 z 6
      hex("00 00 00 00 00 00 04 40") +  // stage 0 time 2.5
      hex("00 00 00 3f") +              // stage 1 delay 0.5
      hex("00 00 80 3f") +              // stage 1 x 1
      hex("00 00 00 40") +              // stage 1 y 2
      hex("00 00 40 40") +              // stage 1 z 3
      hex("00 00 00 00 00 00 00 40");   // stage 1 time 2.0
  return bytes;
}

// A three-stage record as a load leaves it (every stamp 0), with a spare
// value that the smoother must carry.
const std::string& loadedVectorGolden() {
  static const std::string bytes =
      hex("00 00 00 00 00 00 f8 3f") +  // f64 spare 1.5
      hex("00 00 80 bf") +              // output x -1
      hex("00 00 00 3f") +              // output y 0.5
      hex("00 00 00 41") +              // output z 8
      hex("03 00 00 00") +              // u32 stage count 3
      hex("00 00 00 3e") +              // stage 0 delay 0.125
      hex("00 00 00 40") +              // stage 0 x 2
      hex("00 00 00 00") +              // stage 0 y 0
      hex("00 00 00 c0") +              // stage 0 z -2
      hex("00 00 00 00 00 00 00 00") +  // stage 0 time 0
      hex("00 00 80 3e") +              // stage 1 delay 0.25
      hex("00 00 80 3f") +              // stage 1 x 1
      hex("00 00 80 3f") +              // stage 1 y 1
      hex("00 00 80 3f") +              // stage 1 z 1
      hex("00 00 00 00 00 00 00 00") +  // stage 1 time 0
      hex("00 00 c0 3e") +              // stage 2 delay 0.375
      hex("00 00 80 bf") +              // stage 2 x -1
      hex("00 00 00 3f") +              // stage 2 y 0.5
      hex("00 00 00 41") +              // stage 2 z 8
      hex("00 00 00 00 00 00 00 00");   // stage 2 time 0
  return bytes;
}

// The fixed part of a record (spare 0, output 0) followed by a stage count.
std::string countedHeader(const char* countHex) {
  return hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00") + hex(countHex);
}

}  // namespace

TEST(VectorSmoother, ThreeStagesPassATargetDownTheChainInOneUpdate) {
  VectorSmoother s;
  ASSERT_EQ(3, s.resize(3, 0.3f, 0.1f));
  s.reset(Vector3(0, 0, 0), frameAt(10.0));
  s.setStage(0, Vector3(1, 0, 0), frameAt(10.1));
  s.update(frameAt(10.1));

  const double w1 = 1.0 - std::exp(-0.1 / double(s.stage(1).delay));
  const double t1 = 10.1 * w1 + 10.0 * (1.0 - w1);
  EXPECT_NEAR(1.0 - std::exp(-0.1 / 0.4), w1, 1e-7);
  EXPECT_NEAR(w1, s.stage(1).value.x, 1e-6);
  EXPECT_NEAR(t1, s.stage(1).time, 1e-9);

  // Stage 2 follows stage 1's new stamp and value, with its own delay.
  const double w2 = 1.0 - std::exp(-(t1 - 10.0) / double(s.stage(2).delay));
  EXPECT_NEAR(0.5, s.stage(2).delay, 1e-6);
  EXPECT_NEAR(w1 * w2, s.stage(2).value.x, 1e-6);
  EXPECT_NEAR(10.0 * (1.0 - w2) + t1 * w2, s.stage(2).time, 1e-9);
  EXPECT_EQ(0.0f, s.stage(2).value.y);
  EXPECT_EQ(s.stage(2).value, s.output());
  EXPECT_EQ(Vector3(1, 0, 0), s.stage(0).value);
  EXPECT_EQ(10.1, s.stage(0).time);
  s.release();
}

// Stage 1 of a two-stage chain: stage 1 from reset (or cleared), stage 0
// from setStage, updated at `now`. A stamp of 0 counts as `now`.
TEST(VectorSmoother, StageRuleCases) {
  struct Case {
    const char* name;
    float delay;
    double stamp;        // stage 1; 0: not stamped
    double predecessor;  // stage 0; 0: not stamped
    double now;
    double gap;  // the stamp gap the weight must come from; 0: no move
  } cases[] = {
      {"newer predecessor", 0.4f, 10.0, 10.1, 10.1, 0.1},
      {"equal stamps", 0.4f, 10.0, 10.0, 11.0, 0.0},
      {"older predecessor", 0.4f, 10.0, 9.0, 11.0, 0.0},
      {"delay 0, newer predecessor", 0.0f, 10.0, 10.5, 11.0, 0.5},
      {"delay 0, equal stamps", 0.0f, 10.0, 10.0, 11.0, 0.0},
      {"unstamped stage counts as now", 0.4f, 0.0, 10.5, 10.0, 0.5},
      {"unstamped predecessor counts as now", 0.4f, 9.8, 0.0, 10.0, 0.2},
      {"both unstamped", 0.4f, 0.0, 0.0, 10.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorSmoother s;
    s.resize(2, 0.0f, c.delay);
    s.reset(Vector3(0, 2, 0), frameAt(c.stamp == 0.0 ? 1.0 : c.stamp));
    s.setStage(0, Vector3(4, 2, -4), frameAt(c.predecessor == 0.0 ? 1.0 : c.predecessor));
    if (c.stamp == 0.0 || c.predecessor == 0.0) {
      const Vector3 keep0 = s.stage(0).value;
      const Vector3 keep1 = s.stage(1).value;
      s.clearTimes();
      if (c.stamp != 0.0) s.setStage(1, keep1, frameAt(c.stamp));
      if (c.predecessor != 0.0) s.setStage(0, keep0, frameAt(c.predecessor));
    }
    s.update(frameAt(c.now));

    const VectorSmootherStage& st = s.stage(1);
    const double stamp = c.stamp == 0.0 ? c.now : c.stamp;
    const double pred = c.predecessor == 0.0 ? c.now : c.predecessor;
    ASSERT_FALSE(std::isnan(st.value.x));
    if (c.gap == 0.0) {
      EXPECT_EQ(Vector3(0, 2, 0), st.value);
      EXPECT_EQ(stamp, st.time);
    } else {
      const double w = c.delay == 0.0f ? 1.0 : 1.0 - std::exp(-c.gap / double(c.delay));
      expectNear(Vector3(float(4 * w), 2.0f, float(-4 * w)), st.value);
      EXPECT_NEAR(stamp * (1.0 - w) + pred * w, st.time, 1e-9);
    }
    // The predecessor's stamp is only read as now, never rewritten.
    EXPECT_EQ(c.predecessor, s.stage(0).time);
    s.release();
  }
}

TEST(VectorSmoother, SetStageOutsideTheChainChangesNothing) {
  VectorSmoother s;
  s.resize(2, 0.1f, 0.1f);
  s.reset(Vector3(1, 1, 1), frameAt(1.0));
  EXPECT_FALSE(s.setStage(2, Vector3(5, 5, 5), frameAt(2.0)));
  EXPECT_FALSE(s.setStage(-1, Vector3(5, 5, 5), frameAt(2.0)));
  EXPECT_TRUE(s.setStage(1, Vector3(5, 5, 5), frameAt(2.0)));
  EXPECT_EQ(Vector3(1, 1, 1), s.stage(0).value);
  EXPECT_EQ(Vector3(5, 5, 5), s.stage(1).value);
  s.release();
  EXPECT_FALSE(s.setStage(0, Vector3(5, 5, 5), frameAt(2.0)));
}

TEST(VectorSmoother, ResetAndClearTimes) {
  VectorSmoother s;
  s.resize(3, 0.1f, 0.1f);
  s.reset(Vector3(3, -1, 2), frameAt(6.0));
  EXPECT_EQ(Vector3(3, -1, 2), s.output());
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Vector3(3, -1, 2), s.stage(i).value);
    EXPECT_EQ(6.0, s.stage(i).time);
  }
  s.clearTimes();
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(0.0, s.stage(i).time);
  s.release();
}

TEST(VectorSmoother, WritesTheRecordLayout) {
  VectorSmoother s;
  s.resize(2, 0.25f, 0.25f);
  s.reset(Vector3(1, 2, 3), frameAt(2.0));
  s.setStage(0, Vector3(4, 5, 6), frameAt(2.5));
  MemoryStream out;
  EXPECT_EQ(72, s.write(out));
  EXPECT_EQ(hexOf(writtenVectorGolden()), hexOf(streamBytes(out)));
  s.release();
}

TEST(VectorSmoother, ReadsTheRecordLayoutAndWritesItBackUnchanged) {
  MemoryStream in;
  fillStream(in, loadedVectorGolden());
  VectorSmoother s;
  s.resize(5, 1.0f, 1.0f);  // replaced by the read
  ASSERT_EQ(96, s.read(in));
  EXPECT_EQ(96, in.tell());
  EXPECT_EQ(1.5, s.spare());
  EXPECT_EQ(Vector3(-1, 0.5f, 8), s.output());
  ASSERT_EQ(3, s.stageCount());
  const float delays[] = {0.125f, 0.25f, 0.375f};
  const Vector3 values[] = {Vector3(2, 0, -2), Vector3(1, 1, 1), Vector3(-1, 0.5f, 8)};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(delays[i], s.stage(i).delay);
    EXPECT_EQ(values[i], s.stage(i).value);
    EXPECT_EQ(0.0, s.stage(i).time);
  }
  MemoryStream out;
  EXPECT_EQ(96, s.write(out));
  EXPECT_EQ(hexOf(loadedVectorGolden()), hexOf(streamBytes(out)));
  s.release();
}

TEST(VectorSmoother, ReadClearsTheStampsSoTheFirstUpdateTreatsThemAsNow) {
  MemoryStream in;
  fillStream(in, writtenVectorGolden());
  VectorSmoother s;
  ASSERT_EQ(72, s.read(in));
  EXPECT_EQ(0.0, s.stage(0).time);
  EXPECT_EQ(0.0, s.stage(1).time);

  // Stored stamps 2.5 and 2.0 would move stage 1 now; cleared ones do not.
  s.update(frameAt(50.0));
  EXPECT_EQ(Vector3(1, 2, 3), s.stage(1).value);
  EXPECT_EQ(50.0, s.stage(1).time);
  EXPECT_EQ(Vector3(1, 2, 3), s.output());

  // From here stage 1 counts its gap from 50, not from 0.
  s.setStage(0, Vector3(4, 5, 6), frameAt(50.1));
  s.update(frameAt(50.1));
  const double w = 1.0 - std::exp(-0.1 / 0.5);
  expectNear(Vector3(float(1 + 3 * w), float(2 + 3 * w), float(3 + 3 * w)), s.stage(1).value);
  s.release();
}

// Saved data is outside input: every damaged record is refused before
// anything is allocated, logged, and leaves an empty smoother that still
// works.
TEST(VectorSmoother, DamagedRecordsAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"count above the ceiling", countedHeader("41 00 00 00") + std::string(65 * 24, '\0'),
       "Vector smoother stage count [65] is above the limit of 64 in saved data"},
      {"count of four billion", countedHeader("ff ff ff ff"),
       "Vector smoother stage count [4294967295] is above the limit of 64 in saved data"},
      {"count the bytes cannot hold", countedHeader("03 00 00 00") + std::string(2 * 24, '\0'),
       "Vector smoother stage count [3] is more than the saved data holds"},
      {"count with one byte short", countedHeader("01 00 00 00") + std::string(23, '\0'),
       "Vector smoother stage count [1] is more than the saved data holds"},
      {"header cut short", hex("00 00 00 00 00 00 00 00 00 00"),
       "Vector smoother is truncated in saved data"},
      {"stage value not a number",
       countedHeader("01 00 00 00") + hex("00 00 80 3f 00 00 c0 7f") + std::string(16, '\0'),
       "Vector smoother holds a value that is not a finite number in saved data"},
      {"infinite output",
       hex("00 00 00 00 00 00 00 00 00 00 80 7f 00 00 00 00 00 00 00 00 00 00 00 00"),
       "Vector smoother holds a value that is not a finite number in saved data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    VectorSmoother s;
    s.resize(3, 0.1f, 0.1f);
    s.reset(Vector3(7, 7, 7), frameAt(1.0));
    s.setSpare(3.0);
    MemoryStream in;
    fillStream(in, c.bytes);
    EXPECT_LT(s.read(in), 0);
    EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
    EXPECT_EQ(0, s.stageCount());
    EXPECT_EQ(Vector3(7, 7, 7), s.output());
    EXPECT_EQ(3.0, s.spare());

    // Still usable: sized and fed again, and a sound record reads.
    EXPECT_EQ(2, s.resize(2, 0.1f, 0.1f));
    s.reset(Vector3(1, 0, 0), frameAt(2.0));
    EXPECT_EQ(Vector3(1, 0, 0), s.output());
    MemoryStream good;
    fillStream(good, writtenVectorGolden());
    EXPECT_EQ(72, s.read(good));
    EXPECT_EQ(2, s.stageCount());
    s.release();
  }
}

TEST(VectorSmoother, DestroyingWithStagesLogsTheError) {
  LogCapture log;
  { VectorSmoother s; s.resize(1, 0.1f, 0.1f); }
  EXPECT_EQ(1, log.count("Release vector smoother before destructor call"));
  log.clear();
  { VectorSmoother s; s.resize(2, 0.1f, 0.1f); s.resize(0, 0.0f, 0.0f); }
  { VectorSmoother s; }
  EXPECT_TRUE(log.texts().empty());
}
