// The scene's dynamic waypoints: their creation facing a target (the "+",
// "-" and "~" marks), the sorted list with one entry per name, the refusal
// of names the static waypoints use, the lookups that see both kinds, and
// their release with the scene.
#include <gtest/gtest.h>

#include <string>

#include "geometry/zelk_pose.h"
#include "objects/model.h"
#include "tests/world/pose_world_fixture.h"
#include "tests/world/vector_expect.h"
#include "world/scene_waypoints.h"

namespace {

using pose_world::lightPose;
using pose_world::modelPose;
using scene_world::at;

// The points "spot_1", "post_a" and "post_b", the model pose "crate_2" and
// the light pose "lamp_2".
std::string waypointSource() {
  auto crate2 = modelPose("crate_2", "crate", at(2, 0, -6));
  auto lamp = lightPose("lamp_2", "crate.lamp", at(2, 3, -6));
  ZelkPose_Point spot("spot_1", at(4, 0, 1));
  ZelkPose_Point postNear("post_a", at(0, 0, 0));
  ZelkPose_Point postFar("post_b", at(10, 0, 0));
  return pose_world::sourceText({crate2.get(), lamp.get(), &spot, &postNear, &postFar});
}

// The placement of a facing waypoint: first row d, up, (-d.z, 0, d.x).
void expectFacing(const Matrix34& m, const Vector3& d, const Vector3& t, const std::string& what) {
  expectVector(d, m.axes.row[0], what + " facing");
  expectVector(Vector3(0, 1, 0), m.axes.row[1], what + " up");
  expectVector(Vector3(-d.z, 0, d.x), m.axes.row[2], what + " side");
  expectVector(t, m.t, what + " place");
}

class DynamicWaypointTest : public PoseWorldTest {
 protected:
  // The models "door" (at (0, 2, -4)), "table" (at (3, 0, 0)) and "lift"
  // straight above the origin.
  void placeModels() {
    ASSERT_TRUE(databaseReady);
    ASSERT_NE(nullptr, scene.createModel("crate", "door", at(0, 2, -4), 0));
    ASSERT_NE(nullptr, scene.createModel("crate", "table", at(3, 0, 0), 0));
    ASSERT_NE(nullptr, scene.createModel("crate", "lift", at(0, 5, 0), 0));
  }
  void loadWaypoints() {
    writePackage(waypointSource());
    ASSERT_TRUE(databaseReady);
    scene.waypointSet().load();
    ASSERT_NE(nullptr, scene.waypointSet().loadedSet());
  }
  const Matrix34& placed(const char* name) {
    static const Matrix34 none(0.0f);
    const ZelkPose_Point* pose = scene.dynamicWaypoints().findDynamicWaypoint(name);
    EXPECT_NE(nullptr, pose) << name;
    return pose ? pose->transform : none;
  }
};

TEST_F(DynamicWaypointTest, AWaypointFacesItsTargetFromTheOrigin) {
  placeModels();
  struct Case {
    const char* spec;
    const char* from;
    Vector3 facing;
    Vector3 place;
  };
  const Case cases[] = {
      // One unit towards the door, facing away from it.
      {"++~door", nullptr, {0, 0, 1}, {0, 0, -1}},
      // Half a unit behind the origin, facing the table.
      {"-table", nullptr, {1, 0, 0}, {-0.5f, 0, 0}},
      {"table", nullptr, {1, 0, 0}, {0, 0, 0}},
      // The marks add up in any order.
      {"+-+table", nullptr, {1, 0, 0}, {0.5f, 0, 0}},
      {"~table", nullptr, {-1, 0, 0}, {0, 0, 0}},
      // From another object, whose height the waypoint takes.
      {"+door", "table", {-0.6f, 0, -0.8f}, {2.7f, 0, -0.4f}},
      {"table", "door", {0.6f, 0, 0.8f}, {0, 2, -4}},
      // A waypoint is a target too.
      {"beacon", "table", {-0.6f, 0, -0.8f}, {3, 0, 0}},
  };
  ASSERT_TRUE(scene.dynamicWaypoints().createDynamicWaypoint("beacon", "table", "door"));
  for (const Case& c : cases) {
    const std::string what = std::string(c.spec) + " from " + (c.from ? c.from : "origin");
    ASSERT_TRUE(scene.dynamicWaypoints().createDynamicWaypoint("mark", c.spec, c.from)) << what;
    expectFacing(placed("mark"), c.facing, c.place, what);
  }
}

TEST_F(DynamicWaypointTest, TheMainCharacterIsTheOriginWhenThereIsOne) {
  placeModels();
  Model* hero = scene.createModel("hero", "hero", at(0, 0, 2), 0);
  ASSERT_NE(nullptr, hero);
  hero->setMainCharacter(true);
  ASSERT_TRUE(scene.dynamicWaypoints().createDynamicWaypoint("mark", "+door", nullptr));
  expectFacing(placed("mark"), Vector3(0, 0, -1), Vector3(0, 0, 1.5f), "from the hero");
  hero->setMainCharacter(false);
}

TEST_F(DynamicWaypointTest, CreationFailsWithoutAHorizontalDirectionOrAName) {
  placeModels();
  LogCapture log;
  struct Case {
    const char* spec;
    const char* from;
  };
  // The lift lies straight above the origin; a missing target or origin.
  const Case cases[] = {{"lift", nullptr}, {"~+lift", nullptr}, {"table", "table"},
                        {"nothing", nullptr}, {"table", "nowhere"}, {"", nullptr},
                        {"++~", nullptr}, {nullptr, nullptr}};
  for (const Case& c : cases) {
    EXPECT_FALSE(scene.dynamicWaypoints().createDynamicWaypoint("mark", c.spec, c.from))
        << (c.spec ? c.spec : "(null)") << " from " << (c.from ? c.from : "origin");
  }
  // The waypoint was made before its target was looked for, and kept its
  // first placement.
  expectFacing(placed("mark"), Vector3(1, 0, 0), Vector3(0, 0, 0), "untouched");
  EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());
}

TEST_F(DynamicWaypointTest, ASecondCreationMovesTheWaypoint) {
  placeModels();
  ASSERT_TRUE(scene.dynamicWaypoints().createDynamicWaypoint("mark", "table", nullptr));
  ASSERT_TRUE(scene.dynamicWaypoints().createDynamicWaypoint("mark", "door", "table"));
  ASSERT_EQ(1u, scene.dynamicWaypoints().poses.size());
  expectVector(Vector3(3, 0, 0), placed("mark").t, "moved");
  expectVector(Vector3(-0.6f, 0, -0.8f), placed("mark").axes.row[0], "turned");
}

TEST_F(DynamicWaypointTest, TheListIsSortedByExactName) {
  placeModels();
  for (const char* name : {"mark", "Mark", "a", "mark_2", "B", "mark"}) {
    ASSERT_TRUE(scene.dynamicWaypoints().createDynamicWaypoint(name, "table", nullptr)) << name;
  }
  std::vector<std::string> names;
  for (const auto& pose : scene.dynamicWaypoints().poses) names.push_back(pose->name());
  EXPECT_EQ((std::vector<std::string>{"B", "Mark", "a", "mark", "mark_2"}), names);
  EXPECT_EQ(nullptr, scene.dynamicWaypoints().findDynamicWaypoint("MARK"));
  EXPECT_EQ(nullptr, scene.dynamicWaypoints().findDynamicWaypoint("mar"));
  EXPECT_EQ(nullptr, scene.dynamicWaypoints().findDynamicWaypoint(nullptr));

  // A name longer than a pose keeps is found by the part it keeps, so it
  // still has one entry.
  const std::string longName(200, 'w');
  ASSERT_TRUE(scene.dynamicWaypoints().createDynamicWaypoint(longName.c_str(), "table", nullptr));
  ASSERT_TRUE(scene.dynamicWaypoints().createDynamicWaypoint(longName.c_str(), "door", nullptr));
  EXPECT_EQ(6u, scene.dynamicWaypoints().poses.size());
  const ZelkPose_Point* pose = scene.dynamicWaypoints().findDynamicWaypoint(longName.c_str());
  ASSERT_NE(nullptr, pose);
  EXPECT_EQ(std::string(127, 'w'), pose->name());
}

TEST_F(DynamicWaypointTest, StaticNamesAreRefused) {
  loadWaypoints();
  placeModels();
  LogCapture log;
  // The set's lookup does not filter by type: a light's name is taken too.
  for (const char* name : {"spot_1", "post_a", "crate_2", "lamp_2"}) {
    EXPECT_FALSE(scene.dynamicWaypoints().createDynamicWaypoint(name, "table", nullptr)) << name;
    EXPECT_TRUE(log.has(std::string("Can't create dynamic waypoint [") + name +
                        "]: Already used in static waypoints"))
        << name;
    EXPECT_EQ(nullptr, scene.dynamicWaypoints().findDynamicWaypoint(name)) << name;
  }
  // A prefix of a static name is free.
  EXPECT_TRUE(scene.dynamicWaypoints().createDynamicWaypoint("post", "table", nullptr));
  EXPECT_EQ(1u, scene.dynamicWaypoints().poses.size());
}

TEST_F(DynamicWaypointTest, TheLookupsSeeDynamicWaypointsFirst) {
  placeModels();
  // Made before the static set is loaded, so the names may meet.
  ASSERT_TRUE(scene.dynamicWaypoints().createDynamicWaypoint("lamp_2", "table", nullptr));
  ASSERT_TRUE(scene.dynamicWaypoints().createDynamicWaypoint("mark", "-table", nullptr));
  loadWaypoints();
  ZelkPose* dynamicLamp = scene.dynamicWaypoints().findDynamicWaypoint("lamp_2");
  ZelkPose* staticLamp = scene.waypointSet().loadedSet()->find(PoseType_LIGHT, "lamp_2", false);
  ASSERT_NE(nullptr, staticLamp);
  EXPECT_EQ(PoseType_LIGHT, staticLamp->poseType());

  // By name: dynamic, then the static one of any type.
  EXPECT_EQ(dynamicLamp, scene.dynamicWaypoints().findWaypointByName("lamp_2", false));
  EXPECT_EQ(scene.waypointSet().loadedSet()->find(PoseType_POINT, "spot_1", false),
            scene.dynamicWaypoints().findWaypointByName("spot_1", false));
  EXPECT_EQ(scene.waypointSet().loadedSet()->find(PoseType_MODEL, "crate_2", false),
            scene.dynamicWaypoints().findWaypointByName("crate_2", false));
  EXPECT_EQ(PoseType_MODEL, scene.dynamicWaypoints().findWaypointByName("crate_2", false)->poseType());

  // By kind: points and any kind see the dynamic one first.
  EXPECT_EQ(dynamicLamp, scene.dynamicWaypoints().findWaypointByKind(PoseType_POINT, "lamp_2", false));
  EXPECT_EQ(dynamicLamp, scene.dynamicWaypoints().findWaypointByKind(PoseType_ANY, "lamp_2", false));
  EXPECT_EQ(staticLamp, scene.dynamicWaypoints().findWaypointByKind(PoseType_LIGHT, "lamp_2", false));
  EXPECT_EQ(nullptr, scene.dynamicWaypoints().findWaypointByKind(PoseType_MODEL, "mark", false));
  // The kind only chooses whether a dynamic one is seen.
  EXPECT_EQ(scene.dynamicWaypoints().findWaypointByName("spot_1", false),
            scene.dynamicWaypoints().findWaypointByKind(PoseType_CAMERA, "spot_1", false));
  EXPECT_EQ(dynamicLamp, scene.findWaypointPose("lamp_2", PoseType_ANY, false));

  // The placement models ask for sees the dynamic one.
  Matrix34 where;
  ASSERT_TRUE(scene.findWaypoint("mark", where));
  EXPECT_FLOAT_EQ(-0.5f, where.t.x);

  // Nearest: the dynamic one of the name, else the nearest static point or
  // model whose name begins with it.
  EXPECT_EQ(dynamicLamp, scene.dynamicWaypoints().findNearestWaypointTo("lamp_2", Vector3(50, 0, 0)));
  const ZelkPose* far = scene.dynamicWaypoints().findNearestWaypointTo("post", Vector3(9, 0, 0));
  ASSERT_NE(nullptr, far);
  EXPECT_STREQ("post_b", far->name());
  const ZelkPose* near = scene.dynamicWaypoints().findNearestWaypointTo("post", Vector3(-3, 0, 0));
  ASSERT_NE(nullptr, near);
  EXPECT_STREQ("post_a", near->name());
  EXPECT_EQ(nullptr, scene.dynamicWaypoints().findNearestWaypointTo("Post", Vector3()));
  // The static light "lamp_2" is no candidate.
  EXPECT_EQ(nullptr, scene.dynamicWaypoints().findNearestWaypointTo("lamp", Vector3(2, 3, -6)));

  // The trigger lookup takes the name whatever its type.
  EXPECT_EQ(scene.dynamicWaypoints().findWaypointByName("spot_1", false), scene.dynamicWaypoints().findTriggerWaypoint("spot_1", true));
  // Misses, reported when asked.
  LogCapture log;
  EXPECT_EQ(nullptr, scene.dynamicWaypoints().findTriggerWaypoint("gate", true));
  EXPECT_EQ(nullptr, scene.dynamicWaypoints().findWaypointByName("nowhere", false));
  EXPECT_TRUE(log.has("Can't find waypoint [gate] in scene [game]"));
  EXPECT_FALSE(log.has("Can't find waypoint [nowhere] in scene [game]"));
  EXPECT_EQ(nullptr, scene.dynamicWaypoints().findWaypointByName("nowhere", true));
  EXPECT_TRUE(log.has("Can't find waypoint [nowhere] in scene [game]"));
}

TEST_F(DynamicWaypointTest, TheLookupsWorkWithoutAWaypointSet) {
  // Without a "game.wp" the loading drops the set.
  EXPECT_TRUE(scene.waypointSet().load());
  EXPECT_EQ(nullptr, scene.waypointSet().loadedSet());
  EXPECT_EQ(nullptr, scene.dynamicWaypoints().findWaypointByName("spot_1", false));
  EXPECT_EQ(nullptr, scene.dynamicWaypoints().findWaypointByKind(PoseType_POINT, "spot_1", false));
  EXPECT_EQ(nullptr, scene.dynamicWaypoints().findNearestWaypointTo("spot_1", Vector3()));
  EXPECT_EQ(nullptr, scene.dynamicWaypoints().findTriggerWaypoint(nullptr, false));
}

TEST_F(DynamicWaypointTest, TheSceneReleasesItsDynamicWaypoints) {
  placeModels();
  ASSERT_TRUE(scene.dynamicWaypoints().createDynamicWaypoint("mark", "table", nullptr));
  scene.release();
  EXPECT_TRUE(scene.dynamicWaypoints().poses.empty());
  Matrix34 where;
  EXPECT_FALSE(scene.findWaypoint("mark", where));
}

}  // namespace
