// The content writer's lip-sync command: the ".lip" bytes against the
// track's field table, the engine reading them back, and the refusals.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "animation/lip_sync_track.h"
#include "core/field_io.h"
#include "core/memory_stream.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tests/tools/contentgen_run.h"

namespace {

// Two keys at 100 / 50 keys a second: the columns E, a channel that is no
// viseme, then MBP.
const char* const kTrack =
    "[common]\n"
    "SamplesPerSecNumerator 100\n"
    "SamplesPerSecDenominator 50\n"
    "[channels]\n"
    "E\n"
    "breath\n"
    "MBP\n"
    "[data]\n"
    "0.5\t9\t0.25\n"
    "1\t0\t0\n";

}  // namespace

TEST(ContentgenLip, WritesTheTrackFieldByFieldAndTheEngineReadsIt) {
  TempDir dir;
  dir.writeFile("hello.trk", kTrack);
  std::string output, errors;
  ASSERT_EQ(0, runContentgenCode({"lip", dir.hostPath("hello.trk"), dir.hostPath("hello.lip")},
                                 &output, &errors))
      << errors;
  EXPECT_NE(std::string::npos, output.find("2 keys")) << output;

  // Two keys at two keys a second last one second: inverse duration 1, key
  // step 1/2; the visemes A, Z, U, TH, E, MBP, VF, SH.
  MemoryStream golden;
  FieldWriter w(golden);
  w.f64(1.0).f64(0.5).i32(2);
  for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.25f, 0.0f, 0.0f}) w.f32(v);
  for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}) w.f32(v);
  const std::string written = dir.readFile("hello.lip");
  EXPECT_EQ(streamBytes(golden), written);

  MemoryStream back;
  fillStream(back, written);
  ZelkMorphAnimationDataInstance track;
  ASSERT_EQ(int32_t(written.size()), track.read(back));
  ASSERT_EQ(2u, track.keys.size());
  EXPECT_DOUBLE_EQ(1.0, track.duration());
  EXPECT_FLOAT_EQ(0.25f, track.keys[0].weights[5]);
}

TEST(ContentgenLip, RefusesUsageErrorsUnreadableAndEmptyTracks) {
  TempDir dir;
  dir.writeFile("empty.trk", "[common]\n[channels]\na\n[data]\n");
  dir.writeFile("stray.trk", "hello\n[data]\n1\n");
  LogCapture log;
  EXPECT_TRUE(contentgenRefuses({"lip", dir.hostPath("empty.trk")}, 2, "usage"));
  EXPECT_TRUE(contentgenRefuses({"lip", dir.hostPath("empty.trk"), dir.hostPath("x.trk")}, 2,
                                "usage"));
  EXPECT_TRUE(contentgenRefuses({"lip", dir.hostPath("none.trk"), dir.hostPath("x.lip")}, 1,
                                "none.trk"));
  EXPECT_TRUE(contentgenRefuses({"lip", dir.hostPath("empty.trk"), dir.hostPath("x.lip")}, 1,
                                "is not a lip-sync track"));
  EXPECT_TRUE(log.has("Morph data has no keys"));
  EXPECT_TRUE(contentgenRefuses({"lip", dir.hostPath("stray.trk"), dir.hostPath("x.lip")}, 1,
                                "is not a lip-sync track"));
  EXPECT_TRUE(log.has("Unexpected line [0] value [hello] Expected paragraph"));
  EXPECT_FALSE(std::ifstream(dir.hostPath("x.lip")).good());
}
