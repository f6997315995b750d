// Root motion: the motion bone's movement in the body layer carries a model
// that follows no link, through the model's motion step; the pose keeps
// the motion bone at rest.
#include <gtest/gtest.h>

#include "objects/object_link.h"
#include "tests/animation/model_animation_fixture.h"

namespace root_motion_tests {

using namespace model_animation_fixture;

class RootMotionTest : public ModelAnimationTest {
 protected:
  void SetUp() override {
    ModelAnimationTest::SetUp();
    // "test.walk", one second: the root walks from 0 to 1 along z.
    TrackValues root{"root", {{0.0f}, {0.0f}, ramp(0.0f, 1.0f, 26)}, {{0.0f}, {0.0f}, {0.0f}, {1.0f}}};
    usePackage({FixtureFile("default", amapBytes({}))},
               {FixtureFile("test.walk", animationBytes(26, {root}))});
  }

  // A walker whose first ordered bone is the root, marked as the motion
  // bone or not.
  Model* walker(const char* name, bool motionBone) {
    const uint32_t flags = motionBone ? mesh_skeleton::kMotionBoneBit : 0u;
    ModelResource& r = resource(name, skeleton({{"root", "", Vector3(), flags},
                                                {"leg", "root", Vector3(0.0f, 1.0f, 0.0f), 0}}));
    Model* m = model(r, name);
    if (m) {
      EXPECT_TRUE(m->playSequence("[test.walk]"));
    }
    return m;
  }

  // Motion steps of 0.1 s; the model's z afterwards.
  float walk(Model& m, int steps) {
    for (int i = 0; i < steps; ++i) m.updateStep(step(0.1), 0);
    return m.worldTransform().t.z;
  }
};

TEST_F(RootMotionTest, AnUnlinkedModelIsCarriedALinkedOneIsNot) {
  Model* free = walker("free", true);
  Model* anchor = walker("anchor", false);
  Model* linked = walker("linked", true);
  ASSERT_TRUE(free && anchor && linked);
  linked->link().set(anchor, Matrix34(1.0f), nullptr);
  ASSERT_FALSE(linked->link().target().isNull());

  // The first step takes the root's start; then 0.1 per step.
  const float first = walk(*free, 1);
  const float later = walk(*free, 4);
  EXPECT_NEAR(0.4f, later - first, 1e-3f);
  EXPECT_FLOAT_EQ(0.0f, walk(*linked, 5));
  // The motion is used up by the step either way.
  EXPECT_FALSE(ModelAnimationTest::component(*linked).rootMotionReady());
  EXPECT_FALSE(ModelAnimationTest::component(*free).rootMotionReady());
}

TEST_F(RootMotionTest, OnlyAMotionBoneFirstInTheOrderMoves) {
  Model* still = walker("still", false);
  ASSERT_NE(nullptr, still);
  EXPECT_FLOAT_EQ(0.0f, walk(*still, 5));

  Model* held = walker("held", true);
  ASSERT_NE(nullptr, held);
  ModelAnimationComponent& c = ModelAnimationTest::component(*held);
  for (int i = 0; i < 3; ++i) {
    c.advance(step(0.1), false, true);
    EXPECT_FALSE(c.rootMotionReady());
  }
  c.advance(step(0.1), false, false);
  EXPECT_TRUE(c.rootMotionReady());
  Vector3 move;
  Quaternion turn;
  ASSERT_TRUE(c.rootMotion(move, turn));
  EXPECT_GT(move.z, 0.0f);
  EXPECT_NEAR(1.0f, turn.w, 1e-6f);
  c.clearRootMotion();
  EXPECT_FALSE(c.rootMotion(move, turn));
}

TEST_F(RootMotionTest, ThePoseKeepsTheMotionBoneAtRest) {
  Model* m = walker("posed", true);
  ASSERT_NE(nullptr, m);
  ModelAnimationComponent& c = ModelAnimationTest::component(*m);
  for (int i = 0; i < 5; ++i) c.advance(step(0.1), false, false);
  m->flags |= ModelAnimationComponent::kModelFullPose;
  ASSERT_TRUE(c.computeBones(step(0.0), false, false));
  const BoneRecord& root = c.boneTable().bones[size_t(c.findBone("root"))];
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(root.rest.position[i], root.current.position[i]);
}

}  // namespace root_motion_tests
