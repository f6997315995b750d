// Placing and moving models: the transform tolerance, the controller's
// share of a move, turning, normalised placements, teleports, links to
// other models and the bone and bounds queries.
#include <gtest/gtest.h>

#include "geometry/particle_attachment.h"
#include "tests/objects/model_motion_fixture.h"

namespace {

class ModelPlacementTest : public ModelMotionTest {};

float& component(Matrix34& m, int i) {
  return i < 9 ? (&m.axes.row[i / 3].x)[i % 3] : (&m.t.x)[i - 9];
}

TEST_F(ModelPlacementTest, ToleranceOfEveryComponent) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = placed(r, "crate_1");
  const uint64_t refresh = Model::kLightsDue | Model::kLightSetDue | Model::kBoundsChanged;
  m->areaIndex = 3;

  // 0.0005 in all twelve components at once: stored, nothing refreshed.
  m->flags &= ~(refresh | Model::kMoved | Model::kAreaDue);
  Matrix34 near = m->worldTransform();
  for (int i = 0; i < 12; ++i) component(near, i) += 0.0005f;
  EXPECT_FALSE(m->setWorldTransform(near));
  EXPECT_EQ(0u, m->flags & (refresh | Model::kMoved | Model::kAreaDue));
  Matrix34 stored = m->worldTransform();
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(component(near, i), component(stored, i)) << i;

  // 0.002 in any single component is a move.
  for (int i = 0; i < 12; ++i) {
    m->flags &= ~(refresh | Model::kMoved | Model::kAreaDue);
    Matrix34 next = m->worldTransform();
    component(next, i) += 0.002f;
    EXPECT_TRUE(m->setWorldTransform(next)) << i;
    EXPECT_EQ(refresh | Model::kMoved | Model::kAreaDue,
              m->flags & (refresh | Model::kMoved | Model::kAreaDue))
        << i;
  }
  // The inverse follows the stored transform.
  Matrix34 moved(1.0f);
  moved.t = Vector3(4.0f, 5.0f, 6.0f);
  m->setWorldTransform(moved);
  EXPECT_FLOAT_EQ(-5.0f, m->inverseWorldTransform().t.y);
}

TEST_F(ModelPlacementTest, MovesReachTheController) {
  ModelResource& r = resource("hero", {"body"});
  Model* m = placed(r, "hero");
  ASSERT_TRUE(m->createController(ModelControllerType_CHARACTER));
  Matrix34 target(1.0f);
  target.t = Vector3(2.0f, 0.0f, 0.0f);

  m->moveTo(target, frame);
  EXPECT_EQ((std::vector<std::string>{"take", "smoother"}), controllerOf(*m).calls);
  EXPECT_FLOAT_EQ(2.0f, controllerOf(*m).taken.t.x);
  controllerOf(*m).calls.clear();

  // Placing also starts the controller's motion afresh, even where the
  // transform does not change; the refresh bits are set either way.
  m->flags &= ~(Model::kLightSetDue | Model::kAreaDue | Model::kLightsDue | Model::kBoundsChanged);
  m->placeAt(target, frame);
  EXPECT_EQ((std::vector<std::string>{"take", "smoother", "resetMotion"}), controllerOf(*m).calls);
  EXPECT_TRUE(m->flags & Model::kAreaDue);
  EXPECT_TRUE(m->flags & Model::kLightSetDue);
}

TEST_F(ModelPlacementTest, FaceDirectionKeepsThePosition) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = placed(r, "crate_1");
  Matrix34 start(1.0f);
  start.t = Vector3(1.0f, 2.0f, 3.0f);
  m->setWorldTransform(start);
  EXPECT_TRUE(m->faceDirection(Vector3(0.0f, 5.0f, -2.0f)));
  const Matrix34& w = m->worldTransform();
  EXPECT_FLOAT_EQ(0.0f, w.axes.row[0].x);
  EXPECT_FLOAT_EQ(-1.0f, w.axes.row[0].z);
  EXPECT_FLOAT_EQ(1.0f, w.axes.row[1].y);
  EXPECT_FLOAT_EQ(1.0f, w.axes.row[2].x);  // (-x.z, 0, x.x)
  EXPECT_FLOAT_EQ(0.0f, w.axes.row[2].z);
  EXPECT_FLOAT_EQ(3.0f, w.t.z);
  // Straight up has no heading.
  EXPECT_FALSE(m->faceDirection(Vector3(0.0f, 1.0f, 0.0f)));
}

TEST_F(ModelPlacementTest, NormalisedPlacementCarriesTheScale) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = placed(r, "crate_1");
  ASSERT_TRUE(m->createController(ModelControllerType_POSITION));
  Matrix34 big(1.0f);
  big.axes.row[0] = Vector3(0.0f, 0.0f, 2.0f);
  big.axes.row[1] = Vector3(0.0f, 3.0f, 0.0f);
  big.axes.row[2] = Vector3(-4.0f, 0.0f, 0.0f);
  EXPECT_TRUE(m->setTransformNormalized(big));
  EXPECT_FLOAT_EQ(2.0f, m->scale().x);
  EXPECT_FLOAT_EQ(3.0f, m->scale().y);
  EXPECT_FLOAT_EQ(4.0f, m->scale().z);
  EXPECT_FLOAT_EQ(1.0f, m->worldTransform().axes.row[0].z);
  EXPECT_FLOAT_EQ(-1.0f, m->worldTransform().axes.row[2].x);
  EXPECT_EQ(std::vector<std::string>{"scale"}, controllerOf(*m).calls);
}

// A character's eye height is the scaled height of its "eyel" bone, else
// of its "bip01 head", as posed or as bound, with 0.15 added.
TEST_F(ModelPlacementTest, TheEyeHeightIsTheEyeBonesPosedOrBoundHeight) {
  const struct {
    const char* what;
    std::vector<std::string> bones;
    float posed, bound;  // the bone's own height in each matrix
  } cases[] = {
      // Sorted: "bip01", "bip01 head", "eyel".
      {"eye", {"bip01", "eyel", "bip01 head"}, 3.0f, 0.75f},
      {"head without an eye", {"bip01", "bip01 head"}, 2.0f, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    skeleton() = c.bones;
    ModelResource& r = resource("hero", {"body"});
    Model* m = placed(r, "hero");
    ASSERT_TRUE(m->createController(ModelControllerType_CHARACTER));
    m->setScale(Vector3(3.0f, 2.0f, 5.0f));
    EXPECT_FLOAT_EQ(c.posed * 2.0f + 0.15f, m->getEyeHeight(false));
    EXPECT_FLOAT_EQ(c.bound * 2.0f + 0.15f, m->getEyeHeight(true));
  }
}

TEST_F(ModelPlacementTest, TeleportToWaypoints) {
  ModelResource& r = resource("hero", {"body"});
  Model* m = placed(r, "hero");
  ASSERT_TRUE(m->createController(ModelControllerType_CHARACTER));
  Matrix34 gate(1.0f);
  gate.axes.row[0] = Vector3(0.0f, 0.0f, 1.0f);
  gate.axes.row[2] = Vector3(-1.0f, 0.0f, 0.0f);
  gate.t = Vector3(10.0f, 0.0f, 0.0f);
  motion.waypoints["gate"] = gate;

  LogCapture log;
  EXPECT_FALSE(m->teleport("", 1.0f));
  EXPECT_TRUE(log.has("Fail teleport object to empty destination: [hero]->NULL"));
  EXPECT_FALSE(m->teleport(nullptr, 1.0f));
  EXPECT_FALSE(m->teleport("nowhere", 1.0f));
  EXPECT_TRUE(
      log.has("Required waypoint with name [nowhere] to execute TELEPORT for object [hero]"));
  EXPECT_FLOAT_EQ(0.0f, m->worldTransform().t.x);
  EXPECT_TRUE(controllerOf(*m).calls.empty());

  // Moved along the waypoint's x axis by the distance.
  EXPECT_TRUE(m->teleport("gate", 2.5f));
  EXPECT_FLOAT_EQ(10.0f, m->worldTransform().t.x);
  EXPECT_FLOAT_EQ(2.5f, m->worldTransform().t.z);
  EXPECT_FLOAT_EQ(-1.0f, m->worldTransform().axes.row[2].x);
  EXPECT_EQ((std::vector<std::string>{"take", "smoother", "resetMotion"}), controllerOf(*m).calls);
}

TEST_F(ModelPlacementTest, LinkedModelWaitsForAHiddenCarrier) {
  ModelResource& r = resource("boat", {"hull"});
  Model* carrier = placed(r, "boat");
  Model* rider = placed(r, "rider");
  Matrix34 local(1.0f);
  local.t = Vector3(0.0f, 1.0f, 0.0f);
  ASSERT_TRUE(rider->link().set(carrier, local, nullptr));
  Matrix34 at(1.0f);
  at.t = Vector3(5.0f, 0.0f, 0.0f);
  carrier->setWorldTransform(at);

  carrier->setShown(false);
  EXPECT_TRUE(rider->animateStep(frame, 0));
  EXPECT_FLOAT_EQ(0.0f, rider->worldTransform().t.x);

  carrier->setShown(true);
  EXPECT_TRUE(rider->animateStep(frame, 0));
  EXPECT_FLOAT_EQ(5.0f, rider->worldTransform().t.x);
  EXPECT_FLOAT_EQ(1.0f, rider->worldTransform().t.y);
}

TEST_F(ModelPlacementTest, LinkWithoutTargetIsReported) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = placed(r, "crate_1");
  LogCapture log;
  EXPECT_FALSE(m->updateLink(frame));
  EXPECT_TRUE(log.has("Can't update model link [crate_1]: link not initialized"));
}

TEST_F(ModelPlacementTest, BonesHeadAndFacing) {
  skeleton() = {"bip01", "bip01 head"};
  ModelResource& r = resource("hero", {"body"});
  Model* m = placed(r, "hero");
  Matrix34 at(1.0f);
  at.t = Vector3(1.0f, 0.0f, 0.0f);
  m->setWorldTransform(at);
  m->setScale(Vector3(1.0f, 2.0f, 1.0f));

  // The fake skeleton puts bone n at height n + 1; the height is scaled.
  Matrix34 head(1.0f);
  m->getHeadTransform(head);
  EXPECT_FLOAT_EQ(4.0f, head.t.y);
  EXPECT_FLOAT_EQ(1.0f, head.t.x);
  Matrix34 out(1.0f);
  out.t = Vector3(0.0f, 1.0f, 0.0f);
  EXPECT_FALSE(m->getBoneWorldTransform(out, -1));
  EXPECT_FLOAT_EQ(2.0f, out.t.y);

  Matrix34 facing(1.0f);
  m->getFacingBasis(facing);
  EXPECT_FLOAT_EQ(1.0f, facing.axes.row[0].z);
  EXPECT_FLOAT_EQ(-1.0f, facing.axes.row[2].x);
  EXPECT_FLOAT_EQ(1.0f, facing.t.x);

  Vector3 target;
  EXPECT_FALSE(m->getLookTarget(target, head));
}

TEST_F(ModelPlacementTest, AttachmentsFollowTheScaledPlacement) {
  ModelResource& r = resource("torch", {"stick"});
  Model* m = placed(r, "torch_1");
  Matrix34 at(1.0f);
  at.t = Vector3(10.0f, 0.0f, 0.0f);
  m->setWorldTransform(at);
  m->setScale(Vector3(1.0f, 3.0f, 1.0f));
  ParticleAttachment flame;
  flame.local.t = Vector3(0.0f, 1.0f, 0.0f);
  Matrix34 out(1.0f);
  EXPECT_TRUE(m->attachmentWorldTransform(out, flame));
  EXPECT_FLOAT_EQ(10.0f, out.t.x);
  EXPECT_FLOAT_EQ(3.0f, out.t.y);
  EXPECT_FLOAT_EQ(3.0f, out.axes.row[1].y);
}

TEST_F(ModelPlacementTest, BoundsOfAHiddenModelAreEmpty) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = placed(r, "crate_1");
  m->setShown(false);
  Vector3 min;
  Vector3 max;
  EXPECT_FALSE(m->computeBounds(m->worldTransform(), min, max));
  EXPECT_FLOAT_EQ(10000.0f, min.x);
  EXPECT_FLOAT_EQ(-10000.0f, max.z);
  // A whole-model shadow receiver reports no world bounds.
  m->flags |= Model::kShadowReceiver;
  EXPECT_FALSE(m->computeWorldBounds(min, max));
}

}  // namespace
