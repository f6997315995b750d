// The component's saved form: its own fields written from the field table,
// the layers after them, the bone map rebuilt after a load, and loads of
// broken and mutated streams.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/animation/model_animation_fixture.h"

namespace component_save_tests {

using namespace model_animation_fixture;

class ComponentSaveTest : public ModelAnimationTest {
 protected:
  void SetUp() override {
    ModelAnimationTest::SetUp();
    TrackValues root{"root", {{0.0f}, {0.0f}, ramp(0.0f, 1.0f, 26)}, {{0.0f}, {0.0f}, {0.0f}, {1.0f}}};
    usePackage({FixtureFile("default", amapBytes({}))},
               {FixtureFile("test.walk", animationBytes(26, {root}))});
    bones = skeleton({{"root", "", Vector3(), mesh_skeleton::kMotionBoneBit},
                      {"leg", "root", Vector3(0.0f, 1.0f, 0.0f), 0}});
    source = model(resource("walker", bones), "walker_1");
    ASSERT_NE(nullptr, source);
    ASSERT_TRUE(source->playSequence("[test.walk]"));
    ASSERT_TRUE(source->playFaceSequence("[test.walk ,2]"));
    for (int i = 0; i < 3; ++i) component(*source).advance(step(0.1), false, false);
  }

  static std::string saved(ModelAnimationComponent& c) {
    MemoryStream s;
    EXPECT_GT(c.save(s), 0);
    return bytesOf(s);
  }

  std::vector<MeshBone> bones;
  Model* source = nullptr;
};

TEST_F(ComponentSaveTest, TheFieldsPrecedeTheLayers) {
  ModelAnimationComponent& c = component(*source);
  ASSERT_TRUE(c.rootMotionReady());
  const PoseTransform& root = c.rootMotionValues();

  MemoryStream expected;
  FieldWriter w(expected);
  w.u32(c.flags());
  w.u8(1).u8(0).u8(0).u8(0);
  for (float v : root.rotation) w.f32(v);
  for (float v : root.position) w.f32(v);
  for (float v : root.scale) w.f32(v);
  w.u32(c.boneTable().flags);
  w.u32(2);                          // the tracker's flags
  w.f32(0.0f).f32(0.0f).f32(0.0f);  // its target
  w.u8(0).u8(0);                     // no target, no free look
  ASSERT_EQ(4 + ModelAnimationComponent::kRootBlockBytes + 4 + 18, int32_t(bytesOf(expected).size()));
  w.add(c.layer(0).write(expected));
  w.add(c.layer(1).write(expected));

  const std::string bytes = saved(c);
  EXPECT_EQ(bytesOf(expected), bytes);
  EXPECT_EQ(uint32_t(ModelAnimationComponent::kLayersActive | ModelAnimationComponent::kPoseChanged),
            c.flags());
}

TEST_F(ComponentSaveTest, ALoadRestoresTheLayersAndRebuildsTheBoneMap) {
  const std::string bytes = saved(component(*source));
  Model* target = model(resource("walker2", bones), "walker_2");
  ASSERT_NE(nullptr, target);
  ModelAnimationComponent& c = component(*target);
  c.rebuildBoneMap();
  ASSERT_FALSE(c.boneTable().dirty());

  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(int32_t(bytes.size()), c.load(in));
  EXPECT_EQ(component(*source).flags(), c.flags());
  EXPECT_TRUE(c.rootMotionReady());
  EXPECT_TRUE(c.boneTable().dirty());
  EXPECT_EQ(1, c.layer(0).instanceCount());
  EXPECT_EQ(1, c.layer(1).instanceCount());
  // Its own fields come back as saved, but for the bone table's dirty bit
  // (the layers' instances come back restored, not pushed).
  std::string again = saved(c);
  ASSERT_EQ(bytes.size(), again.size());
  EXPECT_EQ(uint8_t(BoneTable::kDirty), uint8_t(again[48]));
  again[48] = bytes[48];
  EXPECT_EQ(bytes.substr(0, 70), again.substr(0, 70));
  c.advance(step(0.1), false, false);
  EXPECT_FALSE(c.boneTable().dirty());
}

TEST_F(ComponentSaveTest, BrokenStreamsFail) {
  const std::string bytes = saved(component(*source));
  Model* target = model(resource("walker3", bones), "walker_3");
  ASSERT_NE(nullptr, target);
  ModelAnimationComponent& c = component(*target);
  // Cut inside the component's own fields and inside the layers.
  for (size_t cut : {size_t(0), size_t(3), size_t(30), size_t(69), size_t(70), bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    MemoryStream in(bytes.data(), int32_t(cut));
    EXPECT_LT(c.load(in), 0);
  }
  // A root motion that is not a number.
  std::string broken = bytes;
  const uint32_t nan = 0x7FC00000u;
  std::memcpy(&broken[8 + 16], &nan, 4);
  MemoryStream in(broken.data(), int32_t(broken.size()));
  EXPECT_LT(c.load(in), 0);
}

// Deterministic mutations of a saved component: every load ends with a
// byte count within the stream or a failure, and the model can still step.
TEST_F(ComponentSaveTest, MutatedStreamsLoadSafely) {
  const std::string bytes = saved(component(*source));
  Model* target = model(resource("walker4", bones), "walker_4");
  ASSERT_NE(nullptr, target);
  ModelAnimationComponent& c = component(*target);
  uint32_t seed = 43;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 300; ++round) {
    std::string mutated = bytes;
    const int changes = 1 + int(next() % 4);
    for (int k = 0; k < changes; ++k) mutated[next() % mutated.size()] = char(next() & 0xFF);
    if (round % 5 == 0) mutated.resize(next() % mutated.size());
    MemoryStream in(mutated.data(), int32_t(mutated.size()));
    const int32_t result = c.load(in);
    EXPECT_LE(result, int32_t(mutated.size()));
    c.advance(step(0.1), round % 2 == 0, false);
    target->flags |= ModelAnimationComponent::kModelFullPose;
    c.computeBones(step(0.0), false, true);
  }
}

}  // namespace component_save_tests
