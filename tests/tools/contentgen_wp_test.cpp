// The content writer's waypoint compiler: a text source into the ".wp"
// layout, checked against bytes written from the layout's field table, and
// the sample's compiled waypoints as the engine finds them in its package.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "geometry/zelk_pose.h"
#include "render/world_data_items.h"
#include "tests/support/le_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tests/tools/contentgen_run.h"
#include "tests/tools/sample_runtime_database.h"
#include "world/waypoint_list.h"

namespace {

TEST(ContentgenWaypoints, CompilesTheTextSortedByName) {
  TempDir dir;
  Matrix34 atSpot(1.0f);
  atSpot.t = Vector3(1, 2, 3);
  ZelkPose_Point spot("spot", atSpot);
  ZelkPose_Point again("spot", Matrix34(1.0f));
  ZelkPose_Point cam("cam", Matrix34(1.0f));
  MemoryStream text;
  for (const ZelkPose* pose : std::vector<const ZelkPose*>{&spot, &cam, &again}) {
    ASSERT_GT(pose->writeText(text), 0);
  }
  dir.writeFile("game.txt", streamBytes(text));
  std::string out;
  ASSERT_EQ(0,
            runContentgenCode({"wp", dir.hostPath("game.txt"), dir.hostPath("out/game.wp")}, &out));
  EXPECT_EQ("contentgen: " + dir.hostPath("out/game.wp") + ": 2 waypoints\n", out);
  // Count, then per pose: magic, type (0 Point), u8-length name, the
  // transform's axis rows and translation; points carry no payload.
  LeBytes golden;
  golden.u32(2);
  golden.u32(0x3261AEFE).u32(0).text8("cam").matrix(1, 1, 1, 0, 0, 0);
  golden.u32(0x3261AEFE).u32(0).text8("spot").matrix(1, 1, 1, 1, 2, 3);
  EXPECT_EQ(golden.str(), dir.readFile("out/game.wp"));
}

TEST(ContentgenWaypoints, RefusesBadArgumentsAndMissingSources) {
  TempDir dir;
  struct Case {
    std::vector<std::string> words;
    int code;
  };
  const Case cases[] = {
      {{"wp", dir.hostPath("a.txt")}, 2},
      {{"wp", dir.hostPath("a.txt"), dir.hostPath("a.wp"), "extra"}, 2},
      {{"wp", dir.hostPath("missing.txt"), dir.hostPath("a.wp")}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, runContentgenCode(c.words)) << c.words.size();
}

// The build packs "game.wp" (no ".txt@waypoints" any more); the engine's
// reader finds the automatic camera's areas and cameras in it, sorted.
TEST(ContentgenWaypoints, TheSampleGamePackageHoldsTheCompiledWaypoints) {
  EXPECT_TRUE(samplePackageLists("game.dat", {"section .wp", "  game offset "}));
  SampleRuntimeDatabase sample;
  LogCapture log;
  ASSERT_TRUE(sample.open());
  EXPECT_EQ(0u, sample.database.findFile(".txt", "game", "waypoints"));
  installWaypointDataReader();
  WaypointResource resource("game");
  const bool loaded = resource.holder.loadHeader();
  uninstallWaypointDataReader();
  ASSERT_TRUE(loaded) << ::testing::PrintToString(log.texts());
  auto* list = dynamic_cast<WaypointList*>(resource.holder.resource);
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(13u, list->poses.size());
  for (size_t i = 1; i < list->poses.size(); ++i) {
    EXPECT_LT(std::strcmp(list->poses[i - 1]->name(), list->poses[i]->name()), 0) << i;
  }
  const struct {
    const char* name;
    PoseType type;
  } expected[] = {
      {"2d:hall", PoseType_VOLUME},        {"2d:yard", PoseType_VOLUME},
      {"2d>hall.fixed", PoseType_CAMERA},  {"2d>yard_b.line", PoseType_CAMERA},
      {"2d>yard_b.pair", PoseType_CAMERA}, {"cam1", PoseType_CAMERA},
      {"visitor_1", PoseType_MODEL},       {"spot_1", PoseType_POINT},
  };
  for (const auto& e : expected) {
    const ZelkPose* pose = list->find(e.name);
    ASSERT_NE(nullptr, pose) << e.name;
    EXPECT_EQ(e.type, pose->poseType()) << e.name;
  }
  resource.holder.release();
}

}  // namespace
