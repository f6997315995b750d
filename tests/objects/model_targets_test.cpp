// What the controllers and the animation component ask of a model: the
// trajectory named after it, and a direct target by waypoint name or from a
// waypoint model pose's animation.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "geometry/zelk_pose.h"
#include "objects/world_effects.h"
#include "tests/objects/model_motion_fixture.h"

namespace {

// A controller that also records its waypoint and trajectory targets.
class TargetController : public RecordingController {
 public:
  using RecordingController::RecordingController;
  // Notes the call as one string, such as "waypoint gate direct", in the calls list of the base
  // class, so a test compares name, flag and order at once.
  bool setWaypointTarget(const char* name, bool direct) override {
    calls.push_back(std::string("waypoint ") + name + (direct ? " direct" : ""));
    return true;
  }
  bool go2trajectory(const char* poseName, bool flag) override {
    calls.push_back(std::string("trajectory ") + poseName + (flag ? " on" : " off"));
    return true;
  }
};

// The waypoint poses of the current scene, by name.
class PoseEffects : public WorldEffects {
 public:
  ZelkPose* findWaypointPose(const char* name, bool report) override {
    // Noted before the lookup, so a missing name is recorded too and an empty list proves that the
    // model did not ask.
    asked.push_back(std::string(name) + (report ? " reported" : ""));
    auto at = poses.find(name);
    return at == poses.end() ? nullptr : at->second;
  }
  // Borrowed pointers: the tests enter the addresses of poses on their own stack.
  std::map<std::string, ZelkPose*> poses;
  std::vector<std::string> asked;
};

class ModelTargetsTest : public ModelMotionTest {
 protected:
  ModelTargetsTest() {
    // Runs after the base constructor, so this factory replaces any that was set there.
    setModelControllerFactory(&ModelTargetsTest::makeTargetController);
    setWorldEffects(&effects);
  }
  // effects is a member and dies with the fixture, so the global pointer to it is cleared first.
  ~ModelTargetsTest() override { setWorldEffects(nullptr); }

  static std::unique_ptr<ModelControllerService> makeTargetController(int32_t kind, Model&) {
    return std::make_unique<TargetController>(ModelControllerType(kind));
  }
  TargetController& controllerOf(Model& m) {
    // The cast holds because the factory makes a TargetController for every kind. The model must
    // already have a controller, as a null one would be dereferenced.
    return *static_cast<TargetController*>(m.controller());
  }

  PoseEffects effects;
};

TEST_F(ModelTargetsTest, NotifyControllerNameAsksForTheTrajectoryOfTheInstance) {
  Model* m = placed(resource("crate", {"box"}), "guard_1");
  ASSERT_NE(nullptr, m);
  // Without a controller nothing is asked, and the answer is still true.
  EXPECT_TRUE(m->notifyControllerName());
  ASSERT_TRUE(m->createController(ModelControllerType_BOAT));
  EXPECT_TRUE(m->notifyControllerName());
  EXPECT_EQ(std::vector<std::string>{"trajectory guard_1 on"}, controllerOf(*m).calls);
}

TEST_F(ModelTargetsTest, OnlyACharacterControllerTakesADirectTarget) {
  Model* m = placed(resource("crate", {"box"}), "guard_1");
  ASSERT_NE(nullptr, m);
  // There is no controller yet to take the target, so the answer is false, unlike that of
  // notifyControllerName().
  EXPECT_FALSE(m->setDirectControlTarget("gate", false));
  for (ModelControllerType kind : {ModelControllerType_BOAT, ModelControllerType_POSITION}) {
    ASSERT_TRUE(m->createController(kind));
    EXPECT_FALSE(m->setDirectControlTarget("gate", false)) << kind;
    EXPECT_FALSE(m->setDirectControlTarget("gate", true)) << kind;
    EXPECT_TRUE(controllerOf(*m).calls.empty()) << kind;
  }
  // Even the calls with true ended before a pose was looked up, so the kind of controller is
  // decided first.
  EXPECT_TRUE(effects.asked.empty());
  ASSERT_TRUE(m->createController(ModelControllerType_CHARACTER));
  // With false the name goes straight to the controller, which gets its direct flag as true, and
  // no pose is looked up.
  EXPECT_TRUE(m->setDirectControlTarget("gate", false));
  EXPECT_EQ(std::vector<std::string>{"waypoint gate direct"}, controllerOf(*m).calls);
  EXPECT_TRUE(effects.asked.empty());
}

TEST_F(ModelTargetsTest, AWaypointModelPosePlaysItsAnimationAfterTheCaret) {
  Model* m = placed(resource("crate", {"box"}), "guard_1");
  ASSERT_NE(nullptr, m);
  ASSERT_TRUE(m->createController(ModelControllerType_CHARACTER));
  ZelkPose_Model pose;
  std::strcpy(pose.animation, "walk_loop");
  effects.poses["post"] = &pose;
  // Placing the model may have played something already, so the list is cleared before the call.
  // The reference stays on the fake's own list and sees later entries.
  auto& played = static_cast<FakeModelAnimation*>(m->animation())->played;
  played.clear();
  LogCapture log;
  EXPECT_TRUE(m->setDirectControlTarget("post", true));
  EXPECT_EQ(std::vector<std::string>{"post reported"}, effects.asked);
  ASSERT_EQ(1u, played.size());
  EXPECT_EQ("0:0:^walk_loop", played[0]);
  EXPECT_TRUE(controllerOf(*m).calls.empty());
  EXPECT_FALSE(log.contains("Expected model waypoint destination"));
}

TEST_F(ModelTargetsTest, TheSequenceOfAWaypointPoseIsCutAt127Characters) {
  Model* m = placed(resource("crate", {"box"}), "guard_1");
  ASSERT_NE(nullptr, m);
  ASSERT_TRUE(m->createController(ModelControllerType_CHARACTER));
  ZelkPose_Model pose;
  // Fills kNameMax characters with no zero among them. The caret counts towards the limit of 127,
  // which leaves room for 126 letters.
  std::memset(pose.animation, 'a', ZelkPose::kNameMax);
  effects.poses["post"] = &pose;
  auto& played = static_cast<FakeModelAnimation*>(m->animation())->played;
  played.clear();
  EXPECT_TRUE(m->setDirectControlTarget("post", true));
  ASSERT_EQ(1u, played.size());
  EXPECT_EQ("0:0:^" + std::string(126, 'a'), played[0]);
}

TEST_F(ModelTargetsTest, AMissingOrPointWaypointIsLoggedAndStillTrue) {
  Model* m = placed(resource("crate", {"box"}), "guard_1");
  ASSERT_NE(nullptr, m);
  ASSERT_TRUE(m->createController(ModelControllerType_CHARACTER));
  // The test covers two ways to fail: no pose under the name, and a pose that exists but is not a
  // ZelkPose_Model.
  ZelkPose_Point point;
  effects.poses["corner"] = &point;
  auto& played = static_cast<FakeModelAnimation*>(m->animation())->played;
  played.clear();
  LogCapture log;
  EXPECT_TRUE(m->setDirectControlTarget("nowhere", true));
  EXPECT_TRUE(m->setDirectControlTarget("corner", true));
  EXPECT_EQ(1, log.count(
                   "Model [guard_1]: Expected model waypoint destination (nowhere) for direct "
                   "control target"));
  EXPECT_EQ(1, log.count(
                   "Model [guard_1]: Expected model waypoint destination (corner) for direct "
                   "control target"));
  EXPECT_TRUE(played.empty());
  EXPECT_TRUE(controllerOf(*m).calls.empty());
}

}  // namespace
