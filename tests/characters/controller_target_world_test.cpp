// Controller targets over a real current scene: the aim waypoint found by
// the beginning of its name, the waypoint list through the scene's
// lookups, the followed model by name and the answers without a scene.
#include <gtest/gtest.h>

#include <string>

#include "characters/controller_target.h"
#include "characters/controller_target_world.h"
#include "objects/model.h"
#include "tests/world/pose_world_fixture.h"

namespace {

using scene_world::at;

// Fixture that builds its data on demand: loadWaypoints writes four points into the package and
// loads the scene's set from it, and placeModelsForDynamic adds one model. The targets are then
// built directly and asked for a destination through step, with no character involved.
class ControllerTargetSceneTest : public PoseWorldTest {
 protected:
  // The two aim points differ only in z and the other two only in x, so one coordinate of the
  // result tells which point was chosen.
  void loadWaypoints() {
    ZelkPose_Point left("aim_door_left", at(0, 0, 3));
    ZelkPose_Point right("aim_door_right", at(0, 0, -2));
    ZelkPose_Point door("door", at(5, 0, 0));
    ZelkPose_Point post("post", at(1, 0, 0));
    writePackage(pose_world::sourceText({&left, &right, &door, &post}));
    ASSERT_TRUE(databaseReady);
    scene.waypointSet().load();
    ASSERT_NE(nullptr, scene.waypointSet().loadedSet());
  }
  void placeModelsForDynamic() {
    ASSERT_TRUE(databaseReady);
    ASSERT_NE(nullptr, scene.createModel("crate", "leader", at(0, 0, 8), 0));
  }
};

TEST_F(ControllerTargetSceneTest, TheAimWaypointIsTheNearestWhoseNameBeginsWithIt) {
  loadWaypoints();
  // In braces, the text before == is searched with aim_ in front of it, here aim_door. From the
  // origin aim_door_right is 2 away and aim_door_left 3, so z is -2.
  ControllerTarget_WAYPOINT target("{door==open_door}");
  Matrix34 destination;
  EXPECT_TRUE(target.step(TimeFrame(), destination, at(0, 0, 0), at(0, 0, 0), false));
  EXPECT_FLOAT_EQ(-2.0f, destination.t.z);

  // From the far side the other one is nearer.
  ControllerTarget_WAYPOINT again("{door}");
  // Seen from z 5, aim_door_left is 2 away and aim_door_right 7.
  EXPECT_TRUE(again.step(TimeFrame(), destination, at(0, 0, 5), at(0, 0, 5), false));
  EXPECT_FLOAT_EQ(3.0f, destination.t.z);

  // A dynamic waypoint of exactly the name comes first.
  placeModelsForDynamic();
  ASSERT_TRUE(scene.dynamicWaypoints().createDynamicWaypoint("aim_door", "leader", nullptr));
  ControllerTarget_WAYPOINT dynamic("{door}");
  EXPECT_TRUE(dynamic.step(TimeFrame(), destination, at(0, 0, 5), at(0, 0, 5), false));
  EXPECT_EQ(scene.dynamicWaypoints().findDynamicWaypoint("aim_door")->transform.t, destination.t);
}

TEST_F(ControllerTargetSceneTest, TheListUsesTheScenesLookupsAndReportsMisses) {
  loadWaypoints();
  LogCapture log;
  // Both ; and , separate names. From the origin door is 5 away and post 1, so post wins with x 1;
  // the unknown name adds two log lines but does not stop the step.
  ControllerTarget_WAYPOINT target("door;post,nowhere");
  Matrix34 destination;
  EXPECT_TRUE(target.step(TimeFrame(), destination, at(0, 0, 0), at(0, 0, 0), false));
  EXPECT_FLOAT_EQ(1.0f, destination.t.x);
  EXPECT_TRUE(log.has("Can't find waypoint [nowhere] in scene [game]"));
  EXPECT_TRUE(log.has("Can't find target waypoint with name [door;post,nowhere]. Target DISABLED"));
}

TEST_F(ControllerTargetSceneTest, TheFollowedModelIsFoundByName) {
  placeModelsForDynamic();
  ControllerTarget_FOLLOW target("leader", 1.0f, 5.0f);
  EXPECT_EQ(ObjectHandle(model("leader")), target.followed());
  LogCapture log;
  ControllerTarget_FOLLOW ghost("ghost", 1.0f, 5.0f);
  EXPECT_TRUE(ghost.followed().isNull());
  EXPECT_TRUE(log.has("Can't find game object with name [ghost]"));
  EXPECT_TRUE(log.has("Expected object [ghost] for character target (follow mode)"));
  // The scene has no path grid: no place for a follower.
  EXPECT_FALSE(controllerTargetWorld().hasGrid(*model("leader")));
}

TEST_F(ControllerTargetSceneTest, WithoutASceneTheLookupsReportIt) {
  setCurrentScene(nullptr);
  LogCapture log;
  ControllerTarget_WAYPOINT target("{door}");
  Matrix34 destination;
  // The two positions differ so that x 3 shows which one is used: when the searches fail, the
  // destination is the first position and step still returns true.
  EXPECT_TRUE(target.step(TimeFrame(), destination, at(3, 0, 0), at(0, 0, 0), false));
  EXPECT_FLOAT_EQ(3.0f, destination.t.x);
  EXPECT_TRUE(log.has("Can't search nearest waypoints: Create scene first"));
  EXPECT_TRUE(log.has("Can't search waypoints: Create scene first"));
  // No step is needed for the message, because the constructor itself looks the model up.
  ControllerTarget_FOLLOW follow("leader", 1.0f, 5.0f);
  EXPECT_TRUE(log.has("Can't find game object with name [leader]"));
}

}  // namespace
