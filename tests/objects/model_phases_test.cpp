// The update phases of a model: the off-view rule, root motion, following
// the main character, the controller's update and the render-state update
// that decides whether the model is drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/mesh_parts.h"
#include "tests/objects/model_motion_fixture.h"

namespace {

// Runs the phases of a model one call at a time and checks the flags, transforms and recorded
// calls that each leaves behind. updateStep() applies root motion and uses up kMoved,
// animateStep() handles following, the controller and the pose, updateRenderState() decides on
// visibility, and prepareRender() serves pending requests. A model keeps its flags between calls,
// so the steps inside a test build on each other and cannot be reordered freely.
class ModelPhasesTest : public ModelMotionTest {
 protected:
  // A resource whose single element has one part with a box at LOD 0.
  ModelResource& partResource(const char* name) {
    ModelResource& r = resource(name, {"body"});
    auto part = std::make_unique<MeshPart>();
    part->box.halfSize = Vector3(1.0f, 1.0f, 1.0f);
    part->box.transform = Matrix34(1.0f);
    // The part goes into the resource data, so this has to happen before a model is placed from
    // it. The box gives the visibility tests something to measure.
    dataOf(r).elements[0]->meshes[0].parts.push_back(std::move(part));
    return r;
  }

  // A follower of the main character "hero" with a character controller.
  Model* follower(float walk) {
    ModelResource& r = resource("npc", {"body"});
    leader = placed(r, "hero");
    // Both the flag on the model and the scene's leader are set, because the scene answers
    // mainCharacter() from its own field. Each call places a new pair and points the scene at the
    // new leader.
    leader->setMainCharacter(true);
    motion.leader = leader;
    Model* m = placed(r, "friend");
    EXPECT_TRUE(m->createController(ModelControllerType_CHARACTER));
    m->walkDistance = walk;
    return m;
  }

  Model* leader = nullptr;
};

TEST_F(ModelPhasesTest, WalkDistanceZeroStopsTheController) {
  Model* m = follower(0.0f);
  EXPECT_TRUE(m->animateStep(frame, 0));
  // 0 is a single order to stop. It turns into -1, so the next step does not stop the controller
  // again.
  EXPECT_FLOAT_EQ(-1.0f, m->walkDistance);
  const auto& calls = controllerOf(*m).calls;
  EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "stop"));
  EXPECT_EQ(calls.end(), std::find(calls.begin(), calls.end(), "follow hero"));
}

// A busy controller or an open dialog only holds the order back, so the distance of 8 is kept for
// a later step. A refused order ends the following and resets it to -1.
TEST_F(ModelPhasesTest, FollowOrdersByControllerState) {
  struct Case {
    const char* label;
    bool active;
    bool dialog;
    bool result;
    bool ordered;
    float walkAfter;
  } cases[] = {
      {"idle", false, false, true, true, 8.0f},
      {"busy", true, false, true, false, 8.0f},
      {"dialog", false, true, true, false, 8.0f},
      {"refused", false, false, false, true, -1.0f},
  };
  for (const Case& c : cases) {
    // A new pair for each row keeps the calls recorded by earlier rows out of this one.
    Model* m = follower(8.0f);
    RecordingController& controller = controllerOf(*m);
    controller.active = c.active;
    controller.followResult = c.result;
    motion.dialog = c.dialog;
    m->animateStep(frame, 0);
    const auto& calls = controller.calls;
    const bool ordered = std::find(calls.begin(), calls.end(), "follow hero") != calls.end();
    EXPECT_EQ(c.ordered, ordered) << c.label;
    if (ordered) {
      EXPECT_FLOAT_EQ(2.0f, controller.followDistance) << c.label;  // 8 x 0.25
      EXPECT_FLOAT_EQ(1.0f, controller.followSpeed) << c.label;
    }
    EXPECT_FLOAT_EQ(c.walkAfter, m->walkDistance) << c.label;
  }
}

TEST_F(ModelPhasesTest, CompanionFarBehindIsTeleported) {
  Model* m = follower(4.0f);
  // The leader stands at the origin, so the companion is 20 units away with a walk distance of
  // only 4.
  Matrix34 far(1.0f);
  far.t = Vector3(0.0f, 0.0f, -20.0f);
  m->setWorldTransform(far);
  // The companion must not count as seen by the camera while it is tested for a jump.
  m->flags &= ~Model::kVisible;

  // No free place: the companion stays.
  m->animateStep(frame, 0);
  EXPECT_EQ(1, motion.placeRequests);
  // A refused request changes nothing, and the next step simply asks again.
  EXPECT_FLOAT_EQ(-20.0f, m->worldTransform().t.z);

  // A place near the leader, facing the leader.
  motion.hasPlace = true;
  motion.place = Vector3(-2.0f, 0.0f, 0.0f);
  m->animateStep(frame, 0);
  EXPECT_FLOAT_EQ(-2.0f, m->worldTransform().t.x);
  EXPECT_FLOAT_EQ(0.0f, m->worldTransform().t.z);
  // From (-2, 0, 0) the leader at the origin lies along +x, and the first axis points that way.
  EXPECT_FLOAT_EQ(1.0f, m->worldTransform().axes.row[0].x);

  // Close enough: no request.
  m->animateStep(frame, 0);
  // The companion is now 2 units away, within its walk distance of 4, so the count stays at the
  // two earlier requests.
  EXPECT_EQ(2, motion.placeRequests);
}

TEST_F(ModelPhasesTest, OffViewModelSkipsItsSteps) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = placed(r, "crate_1");
  m->flags |= Model::kUpdateInViewOnly | Model::kMoved;
  m->flags &= ~Model::kInView;
  const int poses = animationOf(*m).poses;
  // Bits are set in the stagger mask, so it is the view rule that skips the work. The step still
  // succeeds and clears kMoved, so no stale move is left for later.
  EXPECT_TRUE(m->updateStep(frame, 0xF));
  EXPECT_FALSE(m->flags & Model::kMoved);
  EXPECT_TRUE(m->animateStep(frame, 0xF));
  EXPECT_EQ(poses, animationOf(*m).poses);
  m->flags |= Model::kInView;
  EXPECT_TRUE(m->animateStep(frame, 0xF));
  EXPECT_EQ(poses + 1, animationOf(*m).poses);
}

TEST_F(ModelPhasesTest, RootMotionMovesAnUnlinkedModel) {
  ModelResource& r = resource("walker", {"body"});
  Model* m = placed(r, "walker");
  // Root motion is given in unscaled units, so a step of 1 along x has to carry this model 2
  // units.
  m->setScale(Vector3(2.0f, 1.0f, 1.0f));
  RootMotionAnimation& animation = rootOf(*m);
  animation.hasRoot = true;
  animation.rootTranslation = Vector3(1.0f, 0.0f, 0.0f);
  // A quarter turn about y.
  const float half = std::sqrt(0.5f);
  // The quaternion holds the sine and cosine of half the angle, with w last. For 90 degrees both
  // are the root of 0.5, about 0.707.
  animation.rootRotation = Quaternion(0.0f, half, 0.0f, half);
  EXPECT_TRUE(m->updateStep(frame, 0));
  EXPECT_FLOAT_EQ(2.0f, m->worldTransform().t.x);
  EXPECT_NEAR(0.0f, m->worldTransform().axes.row[0].x, 1e-6f);
  // The x axis now lies along z. The absolute value leaves the direction of the turn open.
  EXPECT_NEAR(1.0f, std::fabs(m->worldTransform().axes.row[0].z), 1e-6f);
  EXPECT_TRUE(m->flags & Model::kMoved);
  // The motion is cleared once applied, otherwise the next step would move the model again.
  EXPECT_FALSE(animation.hasRoot);

  // A linked model drops its root motion.
  ModelResource& boat = resource("boat", {"hull"});
  Model* carrier = placed(boat, "boat");
  ASSERT_TRUE(m->link().set(carrier, Matrix34(1.0f), nullptr));
  // Taken after linking, so that a change made by the link itself is not mistaken for root motion.
  const Vector3 before = m->worldTransform().t;
  animation.hasRoot = true;
  EXPECT_TRUE(m->updateStep(frame, 0));
  EXPECT_FLOAT_EQ(before.x, m->worldTransform().t.x);
  // The motion is thrown away and not saved up, so the model does not jump once it is unlinked.
  EXPECT_FALSE(animation.hasRoot);
}

TEST_F(ModelPhasesTest, ControllerUpdatesForSkeletonsAndRootMotion) {
  ModelResource& r = resource("cart", {"body"});
  Model* m = placed(r, "cart");
  ASSERT_TRUE(m->createController(ModelControllerType_POSITION));
  // The controller bit alone asks for the update.
  m->animateStep(frame, 0);
  const auto& calls = controllerOf(*m).calls;
  EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "update"));
}

TEST_F(ModelPhasesTest, RenderStateDecisions) {
  ModelResource& r = partResource("crate");
  Model* m = placed(r, "crate_1");
  ASSERT_TRUE(m->push());

  // Seen by the camera: visible and in view; the first visible frame
  // computes the pose at once.
  const int poses = animationOf(*m).poses;
  // This bit asks for a pose as soon as the model is seen, so it does not first appear in an old
  // one.
  m->flags |= Model::kPlacedUnseen;
  EXPECT_TRUE(m->updateRenderState());
  EXPECT_TRUE(m->flags & Model::kVisible);
  EXPECT_TRUE(m->flags & Model::kInView);
  EXPECT_FALSE(m->flags & Model::kPlacedUnseen);
  EXPECT_EQ(poses + 1, animationOf(*m).poses);
  // Still visible: no extra pose.
  EXPECT_TRUE(m->updateRenderState());
  EXPECT_EQ(poses + 1, animationOf(*m).poses);

  // The camera's volume takes no part: in the view area, not visible.
  motion.ownCamera.volume.accept = false;
  EXPECT_FALSE(m->updateRenderState());
  EXPECT_FALSE(m->flags & Model::kVisible);
  EXPECT_TRUE(m->flags & Model::kInView);

  // Forced visible draws without tests.
  m->flags |= Model::kForceVisible;
  // The camera's volume still refuses the model here, so only the forced bit can make this
  // succeed.
  EXPECT_TRUE(m->updateRenderState());
  EXPECT_TRUE(m->elements[0]->flags & ModelElement::kVisible);
  m->beginFrame(frame, 0);
  // The force lasts for one frame and has to be set again for the next.
  EXPECT_FALSE(m->flags & Model::kForceVisible);

  // A screen camera draws only what the screen lists.
  motion.ownCamera.volume.accept = true;
  motion.ownCamera.onScreen = true;
  motion.inScreen = false;
  EXPECT_FALSE(m->updateRenderState());
  motion.inScreen = true;
  EXPECT_TRUE(m->updateRenderState());

  // Hidden: never drawn.
  m->setShown(false);
  EXPECT_FALSE(m->updateRenderState());
}

TEST_F(ModelPhasesTest, LinkedModelNeedsItsCarrierInView) {
  ModelResource& r = partResource("boat");
  Model* carrier = placed(r, "boat");
  Model* rider = placed(r, "rider");
  ASSERT_TRUE(rider->push());
  ASSERT_TRUE(rider->link().set(carrier, Matrix34(1.0f), nullptr));
  // Only the carrier's bit changes between the two checks, so the rider's own tests cannot explain
  // the difference.
  carrier->flags &= ~Model::kInView;
  EXPECT_FALSE(rider->updateRenderState());
  carrier->flags |= Model::kInView;
  EXPECT_TRUE(rider->updateRenderState());
  // In view, the rider plays in step with its carrier.
  rider->animateStep(frame, 0);
  EXPECT_EQ(1, rootOf(*rider).layerCopies);
}

TEST_F(ModelPhasesTest, MainCharacterShortcut) {
  ModelResource& r = partResource("hero");
  Model* m = placed(r, "hero");
  ASSERT_TRUE(m->push());
  ASSERT_TRUE(m->createController(ModelControllerType_CHARACTER));
  m->setMainCharacter(true);
  motion.leaderShortcut = true;
  // The camera refuses the model, so only the shortcut can make the update succeed.
  motion.ownCamera.volume.accept = false;
  // Cleared first to show that the shortcut itself asks for a new light set.
  m->flags &= ~Model::kLightSetDue;
  EXPECT_TRUE(m->updateRenderState());
  EXPECT_TRUE(m->flags & Model::kLightSetDue);
}

TEST_F(ModelPhasesTest, ForceUpdateMakesTheModelCurrent) {
  ModelResource& r = partResource("crate");
  Model* m = placed(r, "crate_1");
  ASSERT_TRUE(m->push());
  const int poses = animationOf(*m).poses;
  m->forceUpdate(frame);
  // The exact number of poses is left open; the model only has to be posed again.
  EXPECT_GT(animationOf(*m).poses, poses);
  EXPECT_FALSE(m->flags & Model::kSkinningDue);
  EXPECT_TRUE(m->flags & Model::kVisible);
}

TEST_F(ModelPhasesTest, PrepareRenderCollectsElementLightsWhenDue) {
  ModelResource& r = partResource("crate");
  Model* m = placed(r, "crate_1");
  ASSERT_TRUE(m->push());
  m->flags |= Model::kInView | Model::kLightsDue;
  EXPECT_TRUE(m->prepareRender(frame, 0));
  EXPECT_FALSE(m->flags & Model::kLightsDue);
  // Out of view the request waits.
  m->flags |= Model::kLightsDue;
  m->flags &= ~Model::kInView;
  EXPECT_TRUE(m->prepareRender(frame, 0));
  // The request is kept, not dropped, so the lights are collected once the model is back in view.
  EXPECT_TRUE(m->flags & Model::kLightsDue);
}

}  // namespace

namespace {

class ModelStaggerTest : public ModelMotionTest {};

TEST_F(ModelStaggerTest, LightCollectionFollowsTheStaggerMask) {
  // Only bit 0 of the mask matters in these rows: 1 raises the request and 2 does not.
  // kCollectLightsAlways works even with an empty mask, but an invisible model asks for nothing
  // although its bit is set.
  struct Case {
    bool visible;
    bool always;
    uint32_t stagger;
    bool due;
  } cases[] = {
      {true, false, 1u, true},
      {true, false, 2u, false},
      {true, true, 0u, true},
      {false, true, 1u, false},
  };
  ModelResource& r = resource("crate", {"box"});
  Model* m = placed(r, "crate_1");
  for (const Case& c : cases) {
    // All rows use the same model, so the result and both inputs of the row before are cleared.
    m->flags &= ~(Model::kLightsDue | Model::kVisible | Model::kCollectLightsAlways);
    if (c.visible) m->flags |= Model::kVisible;
    if (c.always) m->flags |= Model::kCollectLightsAlways;
    m->updateStep(frame, c.stagger);
    EXPECT_EQ(c.due, (m->flags & Model::kLightsDue) != 0) << c.visible << c.always << c.stagger;
  }
}

TEST_F(ModelStaggerTest, AnEndedFadeIsCleared) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = placed(r, "crate_1");
  frame.game().total = 5.0;
  // At time 5 the fade to 6 is still running and must be left alone. At 7 it has passed, and -1
  // marks that no fade is set.
  m->fadeEnd = 6.0;
  m->animateStep(frame, 0);
  EXPECT_DOUBLE_EQ(6.0, m->fadeEnd);
  frame.game().total = 7.0;
  m->animateStep(frame, 0);
  EXPECT_DOUBLE_EQ(-1.0, m->fadeEnd);
}

}  // namespace
