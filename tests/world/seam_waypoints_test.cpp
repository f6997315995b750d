// The scene's waypoint set: read from the scene's packaged source,
// allocated as the scene is initialised (a restored scene at its first
// frame), creating the poses' objects,
// pushed and popped with the scene, released with it; the waypoint
// lookups; a restored scene's poses finding their objects by name; and a
// source line that no record accepts.
#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "objects/light.h"
#include "objects/model.h"
#include "tests/world/pose_world_fixture.h"
#include "world/seam_waypoints.h"

namespace {

using pose_world::lightPose;
using pose_world::modelPose;
using scene_world::at;

// crate_2 (a crate), door_1 (an action trigger), lamp_2 (a light of the
// crate's lamp resource) and the point spot_1.
std::string gameSource() {
  auto crate2 = modelPose("crate_2", "crate", at(2, 0, -6));
  auto door = modelPose("door_1", "^door", at(0, 0, -9));
  auto lamp = lightPose("lamp_2", "crate.lamp", at(2, 3, -6));
  ZelkPose_Point spot("spot_1", at(4, 0, 1));
  return pose_world::sourceText({crate2.get(), door.get(), lamp.get(), &spot});
}

TEST_F(PoseWorldTest, TheWaypointsLiveWithTheScene) {
  writePackage(gameSource());
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(scene.push());
  EXPECT_EQ(nullptr, scene.waypoints());
  LogCapture log;
  TimeFrame frame;
  ASSERT_TRUE(scene.beginFrame(frame, 0));
  SeamWaypoints* set = scene.waypoints();
  ASSERT_NE(nullptr, set);
  EXPECT_TRUE(set->allocated());
  EXPECT_TRUE(set->pushed());
  ASSERT_EQ(4u, set->poses().size());
  // Sorted by name.
  EXPECT_STREQ("crate_2", set->poses()[0]->name());
  EXPECT_STREQ("spot_1", set->poses()[3]->name());
  EXPECT_TRUE(log.has("Can't initialize waypoint door_1"));
  EXPECT_TRUE(log.has("Waypoints [game]: 2 created"));
  Model* crate2 = model("crate_2");
  ASSERT_NE(nullptr, crate2);
  EXPECT_TRUE(crate2->pushed());
  auto* lamp = dynamic_cast<Light*>(scene.findLight("lamp_2"));
  ASSERT_NE(nullptr, lamp);
  EXPECT_TRUE(lamp->pushed());

  // Allocated once: a later frame makes nothing again.
  log.clear();
  ASSERT_TRUE(scene.beginFrame(frame, 0));
  EXPECT_FALSE(log.has("Waypoints [game]: 2 created"));
  EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_MODEL));

  // Lookups: any kind by exact name; the point kind alone.
  Matrix34 where;
  ASSERT_TRUE(scene.findWaypoint("spot_1", where));
  EXPECT_FLOAT_EQ(4.0f, where.t.x);
  EXPECT_FALSE(scene.findWaypoint("SPOT_1", where));
  EXPECT_NE(nullptr, scene.findWaypointPose("crate_2", PoseType_ANY, false));
  EXPECT_EQ(nullptr, scene.findWaypointPose("crate_2", PoseType_POINT, false));
  EXPECT_EQ(nullptr, scene.findWaypointPose("nowhere", PoseType_ANY, true));
  EXPECT_TRUE(log.has("Can't find waypoint [nowhere] in scene [game]"));

  // pop drops the poses' handles, leaving the objects with the scene; push
  // finds them again.
  auto* cratePose = dynamic_cast<ZelkPose_Model*>(set->find("crate_2"));
  ASSERT_NE(nullptr, cratePose);
  ASSERT_TRUE(scene.pop(false));
  EXPECT_FALSE(set->pushed());
  EXPECT_EQ(0u, cratePose->object);
  EXPECT_EQ(crate2, model("crate_2"));
  ASSERT_TRUE(scene.push());
  EXPECT_EQ(ObjectHandle(crate2).value(), cratePose->object);

  // The release takes the poses' objects out before the scene's own.
  log.clear();
  ASSERT_TRUE(scene.release());
  EXPECT_EQ(nullptr, scene.waypoints());
  EXPECT_EQ(0, scene.countObjectsOfType(GameObjectType_MODEL));
  EXPECT_EQ(nullptr, scene.findLight("lamp_2"));
  EXPECT_FALSE(log.has("Expected waypoint [crate_2] model [crate] release call before delete"));
}

TEST_F(PoseWorldTest, ARestoredScenesPosesFindTheirObjectsByName) {
  writePackage(gameSource());
  ASSERT_TRUE(databaseReady);
  // As the saved game brought it back.
  Model* crate2 = scene.createModel("crate", "crate_2", at(7, 0, 0), 0);
  ASSERT_NE(nullptr, crate2);
  scene.setRestoredFromSave(true);
  ASSERT_TRUE(scene.push());
  LogCapture log;
  // The light was not saved with the scene: its pose's push fails, and so
  // does the allocation's.
  EXPECT_FALSE(scene.allocateWaypoints());
  EXPECT_TRUE(log.has("Can't push WP light [lamp_2]: Light NOT created"));
  EXPECT_FALSE(log.has("Can't initialize waypoint door_1"));
  EXPECT_TRUE(log.has("Waypoints [game]: 0 created"));
  ASSERT_NE(nullptr, scene.waypoints());
  auto* cratePose = dynamic_cast<ZelkPose_Model*>(scene.waypoints()->find("crate_2"));
  ASSERT_NE(nullptr, cratePose);
  EXPECT_EQ(ObjectHandle(crate2).value(), cratePose->object);
  // It stays where the saved game put it.
  EXPECT_FLOAT_EQ(7.0f, crate2->worldTransform().t.x);
  EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_MODEL));
}

TEST_F(PoseWorldTest, ASceneWithoutASourceHasNoWaypoints) {
  ASSERT_TRUE(databaseReady);
  LogCapture log;
  EXPECT_TRUE(scene.allocateWaypoints());
  EXPECT_EQ(nullptr, scene.waypoints());
  Matrix34 where;
  EXPECT_FALSE(scene.findWaypoint("spot_1", where));
  EXPECT_TRUE(log.texts().empty());
}

TEST_F(PoseWorldTest, ALineNoRecordAcceptsIsPassedOver) {
  ZelkPose_Point first("alpha", at(1, 0, 0));
  ZelkPose_Point second("beta", at(2, 0, 0));
  const std::string text = pose_world::sourceText({&first}) + "garbage 0123\r\n" +
                           pose_world::sourceText({&second});
  MemoryStream stream(text.data(), int32_t(text.size()));
  SeamWaypoints set("game");
  LogCapture log;
  EXPECT_EQ(2, set.read(stream, "game.txt"));
  ASSERT_NE(nullptr, set.find("alpha"));
  ASSERT_NE(nullptr, set.find("beta", PoseType_POINT));
  EXPECT_FLOAT_EQ(2.0f, set.find("beta")->transform.t.x);
  int reports = 0;
  for (const std::string& text : log.texts()) {
    reports += text.find("Expected [type] field, but found [garbage]") != std::string::npos;
  }
  EXPECT_EQ(1, reports);
}

TEST_F(PoseWorldTest, TheSetReleasesItsObjectsWhenRead) {
  ASSERT_TRUE(databaseReady);
  auto crate2 = modelPose("crate_2", "crate", at(2, 0, -6));
  const std::string text = pose_world::sourceText({crate2.get()});
  SeamWaypoints set("game");
  MemoryStream stream(text.data(), int32_t(text.size()));
  ASSERT_EQ(1, set.read(stream, "game.txt"));
  EXPECT_TRUE(set.allocate(true));
  ASSERT_NE(nullptr, model("crate_2"));
  // Reading again replaces the set: the old poses give up their objects.
  MemoryStream again(text.data(), int32_t(text.size()));
  ASSERT_EQ(1, set.read(again, "game.txt"));
  EXPECT_EQ(nullptr, model("crate_2"));
  EXPECT_FALSE(set.allocated());
}

}  // namespace

namespace {

// Damaged sources: bytes changed, lines cut and the text ended early. Every
// one is read and its poses run through their life with the scene, leaving
// nothing behind; a pose the set lists is found by its name.
TEST_F(PoseWorldTest, DamagedSourcesAreReadWithoutHarm) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, sparks);
  auto particle = pose_world::particlePose("sparks--crate_2.hinge", "sparks", at(0, 1, 0));
  auto lamp = lightPose("lamp_2", "crate.lamp", at(2, 3, -6));
  auto crate2 = modelPose("crate_2", "crate", at(2, 0, -6));
  ASSERT_TRUE(crate2->trajectory.resize(2));
  copyPoseText(crate2->modelName, "$crowd");
  const std::string source =
      gameSource() + pose_world::sourceText({particle.get(), lamp.get(), crate2.get()});
  const char kNoise[] = "\r\n \x00\xFF-$^#.typeTpose0F";
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  LogCapture log;
  for (int round = 0; round < 300; ++round) {
    std::string text = source;
    const int changes = 1 + int(next() % 8);
    for (int c = 0; c < changes; ++c) {
      const size_t at = next() % text.size();
      switch (next() % 3) {
        case 0: text[at] = kNoise[next() % (sizeof kNoise - 1)]; break;
        case 1: text.erase(at, 1 + next() % 40); break;
        default: text.insert(at, 1, kNoise[next() % (sizeof kNoise - 1)]); break;
      }
      if (text.empty()) text = "type";
    }
    if (next() % 4 == 0) text.resize(next() % text.size());
    MemoryStream stream(text.data(), int32_t(text.size()));
    SeamWaypoints set("game");
    const int32_t read = set.read(stream, "game.txt");
    ASSERT_EQ(size_t(read), set.poses().size());
    for (const std::unique_ptr<ZelkPose>& pose : set.poses()) {
      const ZelkPose* found = set.find(pose->name());
      ASSERT_NE(nullptr, found);
      EXPECT_STREQ(pose->name(), found->name());
    }
    set.allocate(true);
    set.push();
    set.pop();
    // Pushed again, the poses find their objects by name and take them
    // out with them.
    set.push();
    set.release();
    log.clear();
  }
  EXPECT_EQ(0, scene.countObjectsOfType(GameObjectType_MODEL));
  EXPECT_EQ(0, scene.countObjectsOfType(GameObjectType_PARTICLE));
}

}  // namespace
