// The head tracker through the model animation component: the "tracker"
// settings, the choice of target and its glance rhythm, the look point of a
// bone, the wander, the hands' fade and the tracked pose.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "animation/animation_layer.h"
#include "animation/head_tracker.h"
#include "core/config_store.h"
#include "tests/animation/model_animation_fixture.h"

namespace head_tracker_tests {

using namespace model_animation_fixture;

// A scene whose main dialog, main character and nearest model the test sets.
class TrackerScene : public FakeModelScene {
 public:
  Model* mainCharacter() override { return main; }
  bool mainDialogActive() const override { return dialogActive; }
  bool mainDialogLookPosition(const Model&, Vector3& out) override {
    if (!dialogHasPoint) return false;
    out = dialogPoint;
    return true;
  }
  Model* nearestModel(const Model&) override { return nearest; }

  Model* main = nullptr;
  Model* nearest = nullptr;
  bool dialogActive = false;
  bool dialogHasPoint = false;
  Vector3 dialogPoint;
};

float rotationGap(const PoseTransform& a, const PoseTransform& b) {
  float gap = 0.0f;
  for (int c = 0; c < 4; ++c) gap = std::max(gap, std::fabs(a.rotation[c] - b.rotation[c]));
  return gap;
}

class HeadTrackerTest : public ModelAnimationTest {
 protected:
  void SetUp() override {
    ModelAnimationTest::SetUp();
    trackerSettings() = TrackerSettings();
    // Pelvis at the origin, spine 1 up, head 0.5 above it, an eye in the
    // head; the left hand hangs from the spine unless moved.
    const std::vector<MapBone> map = {
        {"bip01 pelvis", {1, 1, 0, 0, 0}}, {"bip01 spine", {1, 1, 0, 0, 1}},
        {"bip01 head", {1, 1, 0, 0, 1}},   {"eyel", {1, 1, 0, 0, 1}},
        {"bip01 l hand", {1, 1, 0, 0, 0}},
    };
    usePackage({{"default", amapBytes(map)}}, {});
  }
  void TearDown() override {
    trackerSettings() = TrackerSettings();
    ModelAnimationTest::TearDown();
  }

  // A pushed model in the tracker scene; `hand` places the left hand in
  // the spine's frame.
  Model* trackedModel(const char* name, const Vector3& hand = Vector3(0.6f, -0.8f, 0.0f)) {
    ModelResource& r = resource(name, skeleton({
                                          {"bip01 pelvis", "", Vector3(0, 0, 0)},
                                          {"bip01 spine", "bip01 pelvis", Vector3(0, 1, 0)},
                                          {"bip01 head", "bip01 spine", Vector3(0, 0.5f, 0)},
                                          {"eyel", "bip01 head", Vector3(0.05f, 0.1f, 0)},
                                          {"bip01 l hand", "bip01 spine", hand},
                                      }));
    Model* m = r.createModel(&trackerScene, name, false);
    if (!m) return nullptr;
    owned.emplace_back(m);
    EXPECT_TRUE(m->createModelObject(Matrix34(1.0f), 0));
    trackerScene.models.push_back(m);
    EXPECT_TRUE(m->push());
    m->flags |= ModelAnimationComponent::kModelTracking | ModelAnimationComponent::kModelFullPose |
                ModelAnimationComponent::kModelRecompute;
    return m;
  }

  // The model looks freely at the point.
  static void aimAt(Model& m, const Vector3& point) {
    HeadTrackerState& s = component(m).tracker();
    s.hasTarget = true;
    s.freeLook = true;
    s.glanceTimer = 0.0;
    s.target[0] = point.x;
    s.target[1] = point.y;
    s.target[2] = point.z;
  }

  const PoseTransform& pose(Model& m, const char* bone) {
    BoneTable& table = component(m).boneTable();
    return table.bones[size_t(table.find(bone))].current;
  }

  // Poses both models for three seconds of 50 ms steps.
  void poseBoth(Model& a, Model& b) {
    for (int i = 0; i < 60; ++i) {
      const TimeFrame frame = step(0.05);
      component(a).computePose(frame, false, false);
      component(b).computePose(frame, false, false);
    }
  }

  TrackerScene trackerScene;
};

TEST_F(HeadTrackerTest, SettingsReadFromSectionTrackerWithCodeDefaults) {
  ConfigStore config;
  ConfigStore* saved = g_config;
  g_config = &config;
  trackerSettings().angleLimit = 9.0f;
  readTrackerSettings();
  const TrackerSettings defaults;
  EXPECT_EQ(defaults.angleLimit, trackerSettings().angleLimit);
  EXPECT_EQ(defaults.headPhaseY.z, trackerSettings().headPhaseY.z);
  EXPECT_FALSE(trackerSettings().traceControllerTarget);
  config.parseText({"[tracker]", "AmpX.y = 0.25", "fLimY.x = -2", "angle_limit = 0.2",
                    "tracker_reset_time = 0.5", "trace_controller_target = yes"},
                   true, false);
  readTrackerSettings();
  EXPECT_FLOAT_EQ(0.25f, trackerSettings().ampX.y);
  EXPECT_FLOAT_EQ(-2.0f, trackerSettings().flickLimY.x);
  EXPECT_FLOAT_EQ(0.2f, trackerSettings().angleLimit);
  EXPECT_TRUE(trackerSettings().traceControllerTarget);
  // The layers take the restart time from the same read.
  EXPECT_FLOAT_EQ(0.5f, trackerResetTime());
  g_config = saved;
  setTrackerResetTime(0.0f);
}

TEST_F(HeadTrackerTest, AnimationCoreStartReadsTheTrackerSettings) {
  ConfigStore config;
  ConfigStore* saved = g_config;
  g_config = &config;
  config.parseText({"[tracker]", "max_hands_distance = 0.6"}, true, false);
  EXPECT_TRUE(managers.init());
  EXPECT_FLOAT_EQ(0.6f, trackerSettings().maxHandsDistance);
  EXPECT_FLOAT_EQ(TrackerSettings().minHandsDistance, trackerSettings().minHandsDistance);
  g_config = saved;
}

TEST_F(HeadTrackerTest, WanderIsUnitAndEyeFlickAddsOnlyItsLimits) {
  for (int32_t mode : {0, 1, 2}) {
    const Vector3 w = idleLookDirection(mode, 1.25);
    EXPECT_NEAR(1.0f, w.length(), 1e-5f) << mode;
  }
  EXPECT_EQ(Vector3(), idleLookDirection(3, 1.0));
  EXPECT_EQ(Vector3(), idleLookDirection(-1, 1.0));
  // Without the slow terms only the flick is left: x and y are each a
  // limit or 0, and over time every one of them shows.
  trackerSettings().ampX = Vector3();
  trackerSettings().ampY = Vector3();
  std::set<float> xs, ys;
  for (int i = 0; i < 4000; ++i) {
    const Vector3 w = idleLookDirection(0, i * 0.01);
    xs.insert(std::round(w.x / w.z * 10.0f * 1000.0f) / 1000.0f);
    ys.insert(std::round(w.y / w.z * 10.0f * 1000.0f) / 1000.0f);
  }
  EXPECT_EQ((std::set<float>{-1.0f, 0.0f, 1.0f}), xs);
  EXPECT_EQ((std::set<float>{-1.5f, 0.0f, 1.5f}), ys);
}

TEST_F(HeadTrackerTest, HandsWeightFadesBetweenTheTwoDistances) {
  struct Case {
    float handDistance;
    float weight;
  } cases[] = {{0.1f, 0.0f}, {0.29f, 0.0f}, {0.375f, 0.5f}, {0.44f, 14.0f / 15.0f},
               {0.46f, 1.0f}, {3.0f, 1.0f}};
  Model* m = trackedModel("walker");
  for (const Case& c : cases) {
    BoneTable& table = component(*m).boneTable();
    Vector3 hand = table.bones[size_t(table.find("bip01 l hand"))].modelMatrix.t;
    hand.addVector3(Vector3(c.handDistance, 0.0f, 0.0f));
    EXPECT_NEAR(c.weight, handsDistanceWeight(table, hand), 1e-4f) << c.handDistance;
  }
  BoneTable empty(nullptr);
  EXPECT_EQ(1.0f, handsDistanceWeight(empty, Vector3()));
}

TEST_F(HeadTrackerTest, LookPositionByTargetRangeAndGlance) {
  Model* m = trackedModel("walker");
  HeadTrackerState& s = component(*m).tracker();
  HeadTracker tracker(*m, s);
  const Vector3 bone(0, 1.5f, 0);
  Vector3 out;
  EXPECT_FALSE(tracker.lookPosition(out, bone, 4.0f));  // no target

  aimAt(*m, Vector3(0, 1.5f, -3));
  struct Case {
    float range;
    double glance;
    bool looks;
  } cases[] = {{4.0f, 0.0, true}, {3.0f, 2.0, true}, {2.9f, 0.0, false},
               {0.0f, 0.0, false}, {4.0f, -1.0, false}};
  for (const Case& c : cases) {
    s.glanceTimer = c.glance;
    out = Vector3();
    EXPECT_EQ(c.looks, tracker.lookPosition(out, bone, c.range)) << c.range << " " << c.glance;
    EXPECT_FLOAT_EQ(3.0f, s.distance);
    if (c.looks) {
      EXPECT_EQ(Vector3(0, 1.5f, -3), out);
    }
  }

  // A dialog's point is looked at whatever the range.
  s.freeLook = false;
  s.glanceTimer = -1.0;
  EXPECT_TRUE(tracker.lookPosition(out, bone, 0.0f));
  EXPECT_EQ(Vector3(0, 1.5f, -3), out);

  // A negative range looks along the camera's axis, 100 units ahead.
  s.freeLook = true;
  trackerScene.ownCamera.placement.t = Vector3(1, 2, 3);
  trackerScene.ownCamera.placement.axes.row[2] = Vector3(0, 0, 1);
  EXPECT_TRUE(tracker.lookPosition(out, bone, -1.0f));
  EXPECT_EQ(Vector3(1, 2, -97), out);
  trackerScene.camera = nullptr;
  EXPECT_FALSE(tracker.lookPosition(out, bone, -1.0f));
}

TEST_F(HeadTrackerTest, TargetIsTheDialogsPointTheNearMainCharacterOrTheNearestModel) {
  Model* m = trackedModel("walker");
  Model* hero = trackedModel("hero");
  Model* crate = trackedModel("crate");
  hero->setWorldTransform([] {
    Matrix34 t(1.0f);
    t.t = Vector3(1.5f, 0, 0);
    return t;
  }());
  crate->setWorldTransform([] {
    Matrix34 t(1.0f);
    t.t = Vector3(0, 0, -5);
    return t;
  }());
  for (Model* each : {hero, crate}) component(*each).computePose(step(0.05), false, false);
  HeadTrackerState& s = component(*m).tracker();
  HeadTracker tracker(*m, s);
  auto target = [&s] { return Vector3(s.target[0], s.target[1], s.target[2]); };

  trackerScene.nearest = crate;
  tracker.update(step(0.05));
  EXPECT_TRUE(s.hasTarget);
  EXPECT_TRUE(s.freeLook);
  EXPECT_EQ(Vector3(0, 1.5f, -5), target());  // the crate's head bone

  trackerScene.main = hero;  // within 2 units
  tracker.update(step(0.05));
  EXPECT_EQ(Vector3(1.5f, 1.5f, 0), target());

  hero->setWorldTransform([] {
    Matrix34 t(1.0f);
    t.t = Vector3(2.5f, 0, 0);
    return t;
  }());
  tracker.update(step(0.05));
  EXPECT_EQ(Vector3(0, 1.5f, -5), target());  // too far: the nearest model again

  trackerScene.nearest = m;  // the model itself is no candidate
  trackerScene.main = nullptr;
  tracker.update(step(0.05));
  EXPECT_FALSE(s.hasTarget);

  trackerScene.dialogActive = true;
  trackerScene.dialogHasPoint = true;
  trackerScene.dialogPoint = Vector3(7, 8, 9);
  tracker.update(step(0.05));
  EXPECT_TRUE(s.hasTarget);
  EXPECT_FALSE(s.freeLook);
  EXPECT_EQ(Vector3(7, 8, 9), target());

  // Without the full pose the model has no target.
  m->flags &= ~ModelAnimationComponent::kModelFullPose;
  tracker.update(step(0.05));
  EXPECT_FALSE(s.hasTarget);
}

TEST_F(HeadTrackerTest, CloseTargetsKeepTheLookFarOnesGlanceAway) {
  Model* m = trackedModel("walker");
  Model* crate = trackedModel("crate");
  trackerScene.nearest = crate;
  HeadTrackerState& s = component(*m).tracker();
  HeadTracker tracker(*m, s);
  struct Case {
    float distance;
    bool looksAway;
  } cases[] = {{1.0f, false}, {3.0f, true}};
  for (const Case& c : cases) {
    s = HeadTrackerState();
    bool away = false;
    for (int i = 0; i < 400 && !away; ++i) {  // 20 s: past the longest look of 8 s
      s.distance = c.distance;
      tracker.update(step(0.05));
      away = s.glanceTimer < 0.0;
    }
    EXPECT_EQ(c.looksAway, away) << c.distance;
    if (away) {
      // Looking away lasts 0.25·f + 3 to 0.25·f + 5 seconds.
      EXPECT_GE(s.lookAwayTimer, 0.25 * c.distance + 3.0 - 1e-9);
      EXPECT_LE(s.lookAwayTimer, 0.25 * c.distance + 5.0 + 1e-9);
    }
  }
}

TEST_F(HeadTrackerTest, EyesFollowFartherTargetsThanTheHead) {
  Model* tracked = trackedModel("walker");
  Model* free = trackedModel("idler");
  // 3.4 units ahead: within the eyes' range of 4, beyond the head's 2.8.
  aimAt(*tracked, Vector3(0.6f, 1.5f, -3.4f));
  poseBoth(*tracked, *free);
  EXPECT_GT(rotationGap(pose(*tracked, "eyel"), pose(*free, "eyel")), 1e-3f);
  EXPECT_LT(rotationGap(pose(*tracked, "bip01 head"), pose(*free, "bip01 head")), 1e-6f);
  EXPECT_LT(rotationGap(pose(*tracked, "bip01 spine"), pose(*free, "bip01 spine")), 1e-6f);

  // Closer, the head follows too.
  aimAt(*tracked, Vector3(0.6f, 1.5f, -2.0f));
  poseBoth(*tracked, *free);
  EXPECT_GT(rotationGap(pose(*tracked, "bip01 head"), pose(*free, "bip01 head")), 1e-3f);
}

TEST_F(HeadTrackerTest, LookDistanceZeroLeavesOnlyTheWander) {
  Model* tracked = trackedModel("walker");
  Model* free = trackedModel("idler");
  tracked->lookDistance = 0.0f;
  aimAt(*tracked, Vector3(0.6f, 1.5f, -2.0f));
  poseBoth(*tracked, *free);
  for (const char* bone : {"eyel", "bip01 head", "bip01 spine"}) {
    EXPECT_LT(rotationGap(pose(*tracked, bone), pose(*free, bone)), 1e-6f) << bone;
  }
  // The wander itself moves the bones away from the rest turn.
  EXPECT_GT(rotationGap(pose(*free, "bip01 head"), PoseTransform()), 1e-4f);
}

TEST_F(HeadTrackerTest, HandNearTheBoneOrTurnBeyondTheLimitKeepsTheAnimatedTurn) {
  // The hand 0.1 from the head: the head neither turns nor wanders.
  Model* holding = trackedModel("holder", Vector3(0.1f, 0.5f, 0.0f));
  // A limit below the turn: the turn is dropped every step.
  Model* limited = trackedModel("limited");
  aimAt(*holding, Vector3(0.6f, 1.5f, -2.0f));
  aimAt(*limited, Vector3(0.6f, 1.5f, -2.0f));
  trackerSettings().angleLimit = 0.02f;
  poseBoth(*holding, *limited);
  EXPECT_LT(rotationGap(pose(*holding, "bip01 head"), PoseTransform()), 1e-6f);
  EXPECT_LT(rotationGap(pose(*limited, "bip01 head"), PoseTransform()), 1e-6f);

  // Under the default limit the same turn is taken.
  trackerSettings().angleLimit = TrackerSettings().angleLimit;
  poseBoth(*holding, *limited);
  EXPECT_GT(rotationGap(pose(*limited, "bip01 head"), PoseTransform()), 1e-3f);
}

TEST_F(HeadTrackerTest, TrackerStepRunsOnlyForTrackingModelsWithRecords) {
  Model* m = trackedModel("walker");
  Model* crate = trackedModel("crate");
  trackerScene.nearest = crate;
  component(*crate).computePose(step(0.05), false, false);
  ModelAnimationComponent& c = component(*m);
  m->flags &= ~ModelAnimationComponent::kModelTracking;
  EXPECT_FALSE(c.trackerStep(step(0.05), false));
  EXPECT_FALSE(c.tracker().hasTarget);
  EXPECT_FALSE(c.trackerStep(step(0.05), true));  // forced: the tracker runs
  EXPECT_TRUE(c.tracker().hasTarget);
}

}  // namespace head_tracker_tests
