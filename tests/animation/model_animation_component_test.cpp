// The model animation component on a pushed model: the skeleton entering
// the bone table and the meshes mapped onto it, sequences reaching the
// layers, and the pose: how many bones, rest poses, visemes and the
// model-space matrices.
#include "animation/model_animation_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "animation/animation_resource.h"
#include "tests/animation/model_animation_fixture.h"

namespace model_animation_component_tests {

using namespace model_animation_fixture;

// root -> spine (key bone) -> arm, head. Stored sorted: arm, head, root,
// spine; ordered root, spine, arm, head.
std::vector<MeshBone> fourBones() {
  return skeleton({{"root", "", Vector3(0.0f, 0.0f, 0.0f), 0},
                   {"spine", "root", Vector3(0.0f, 1.0f, 0.0f), mesh_skeleton::kKeyBoneBit},
                   {"arm", "spine", Vector3(0.3f, 0.0f, 0.0f), 0},
                   {"head", "spine", Vector3(0.0f, 0.5f, 0.0f), 0}});
}

constexpr float kPi = 3.14159265f;
constexpr int32_t kFrames = 26;

class ComponentTest : public ModelAnimationTest {
 protected:
  void SetUp() override {
    ModelAnimationTest::SetUp();
    // "test.bend", one second: the spine turns from 0 to 60 degrees about x, the arm
    // slides from 0.3 to 0.6 in x; nothing for root and head.
    std::vector<float> x, w;
    for (int32_t i = 0; i < kFrames; ++i) {
      const float half = 0.5f * (kPi / 3.0f) * float(i) / float(kFrames - 1);
      x.push_back(std::sin(half));
      w.push_back(std::cos(half));
    }
    TrackValues spine{"spine", {{0.0f}, {1.0f}, {0.0f}}, {x, {0.0f}, {0.0f}, w}};
    TrackValues arm{"arm", {ramp(0.3f, 0.6f, kFrames), {0.0f}, {0.0f}}, {{0.0f}, {0.0f}, {0.0f}, {1.0f}}};
    usePackage({FixtureFile("default", amapBytes({{"root", {1, 1, 0, 0, 0}}}))},
               {FixtureFile("test.bend", animationBytes(kFrames, {spine, arm}))});
    m = model(resource("rig", fourBones()), "rig_1");
    ASSERT_NE(nullptr, m);
    c = &component(*m);
  }

  // Plays test.bend on the body and runs `steps` motion steps of 0.1 s.
  void playBend(int steps) {
    ASSERT_TRUE(c->playSequence("[test.bend]", ModelAnimation::kBody, ModelAnimation::kPlay));
    for (int i = 0; i < steps; ++i) c->advance(step(0.1), false, false);
  }

  int32_t bone(const char* name) const { return c->findBone(name); }
  BoneRecord& record(const char* name) { return c->boneTable().bones[size_t(bone(name))]; }

  Model* m = nullptr;
  ModelAnimationComponent* c = nullptr;
};

TEST_F(ComponentTest, PushedMeshesBringTheirBonesOrderedAndMapped) {
  ASSERT_EQ(4, c->boneCount());
  EXPECT_EQ(0, bone("arm"));
  EXPECT_EQ(3, bone("spine"));
  EXPECT_EQ(-1, bone("tail"));
  EXPECT_EQ(-1, c->findBone(nullptr));
  // Three meshes share the bones: one record each.
  EXPECT_EQ(3, record("root").refCount);
  c->rebuildBoneMap();
  EXPECT_FALSE(c->boneTable().dirty());
  const int32_t expected[] = {bone("root"), bone("spine"), bone("arm"), bone("head")};
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(expected[k], c->mappedBone(k)) << k;
  EXPECT_EQ(-1, c->mappedBone(4));
  EXPECT_STREQ("root", c->firstMappedBoneName());
  EXPECT_EQ(bone("spine"), c->boneParent(bone("head")));
  EXPECT_EQ(-1, c->boneParent(bone("root")));
  // Every pushed level of detail indexes the table in its own bone order.
  for (const ModelElementLod& lod : m->elements.front()->lods) {
    ASSERT_TRUE(lod.pushed());
    EXPECT_EQ(std::vector<int32_t>({0, 1, 2, 3}), lod.boneIndices);
  }
  // At rest the head sits 1.5 above the root.
  Matrix34 head;
  ASSERT_TRUE(c->boneMatrix(bone("head"), head, false));
  EXPECT_NEAR(1.5f, head.t.y, 1e-5f);
  EXPECT_FALSE(c->boneMatrix(4, head, false));
  // The rest height is the bone's own rest translation, not its place.
  float height = 0.0f;
  ASSERT_TRUE(c->boneRestHeight(bone("head"), height));
  EXPECT_FLOAT_EQ(0.5f, height);
  EXPECT_FALSE(c->boneRestHeight(4, height));
  EXPECT_FALSE(c->boneRestHeight(-1, height));
}

TEST_F(ComponentTest, PoppingTheModelEmptiesTheTable) {
  ASSERT_TRUE(m->pop(false));
  EXPECT_EQ(0, c->boneCount());
  EXPECT_TRUE(c->boneTable().dirty());
}

TEST_F(ComponentTest, SequencesReachTheirLayerAndWeightChannel) {
  const struct {
    const char* text;
    int32_t channel;
    int32_t mode;
    bool accepted;
    int32_t layer;
    uint32_t weightChannel;
  } cases[] = {
      {"[test.bend]", ModelAnimation::kBody, ModelAnimation::kPlay, true, 0, 0},
      {"test.bend", ModelAnimation::kFace, ModelAnimation::kPlay, true, 1, 3},
      {"[test.bend]", 2, ModelAnimation::kPlay, false, -1, 0},
      {"[test.bend ,0]", ModelAnimation::kBody, ModelAnimation::kPlay, false, -1, 0},
  };
  for (const auto& s : cases) {
    SCOPED_TRACE(s.text);
    const int32_t before[2] = {c->layer(0).instanceCount(), c->layer(1).instanceCount()};
    EXPECT_EQ(s.accepted, c->playSequence(s.text, s.channel, s.mode));
    if (s.layer < 0) continue;
    AnimationLayer& layer = c->layer(s.layer);
    ASSERT_EQ(before[s.layer] + 1, layer.instanceCount());
    AnimationInstance* instance = layer.instance(layer.instanceCount() - 1);
    EXPECT_STREQ("test.bend", instance->name);
    EXPECT_EQ(s.weightChannel, instance->channel);
  }
  EXPECT_TRUE(c->flags() & ModelAnimationComponent::kLayersActive);
  EXPECT_EQ(2, c->animationCount());
  EXPECT_STREQ("test.bend", c->animationName(1));
  EXPECT_EQ(nullptr, c->animationName(2));
}

TEST_F(ComponentTest, AnIdleSequenceIsHeld) {
  ASSERT_TRUE(c->playSequence("[test.bend] [test.bend ,2]", ModelAnimation::kBody,
                              ModelAnimation::kIdle));
  EXPECT_EQ(2, c->layer(0).pendingSequence().entries.count());
  ASSERT_TRUE(c->playSequence("[test.bend]", ModelAnimation::kBody, ModelAnimation::kPlay));
  EXPECT_EQ(0, c->layer(0).pendingSequence().entries.count());
}

TEST_F(ComponentTest, AnUpdateMarksThePoseChangedAndBusy) {
  EXPECT_FALSE(c->isAnyLayerBusy());
  playBend(2);
  EXPECT_TRUE(c->flags() & ModelAnimationComponent::kPoseChanged);
  EXPECT_TRUE(c->isAnyLayerBusy());
  EXPECT_TRUE(c->isPlaying());
  // The blend weights come with the pose.
  ASSERT_TRUE(c->computeBones(step(0.0), false, true));
  EXPECT_NEAR(0.2f, c->blendedPosition(0), 1e-3f);
  EXPECT_FLOAT_EQ(1.0f, c->activeSpeed(0));
  EXPECT_FLOAT_EQ(1.0f, c->activeDirection(0));
}

// How many bones a pose computes: the full-pose bit or force give all,
// otherwise only a partial pose computes the bones up to the key bone.
TEST_F(ComponentTest, ThePoseCoversAllBonesTheKeyBonesOrNone) {
  const struct {
    bool fullPose;
    bool partialOnly;
    bool force;
    std::vector<const char*> computed;
    bool stillComputing;
  } cases[] = {
      {true, false, false, {"root", "spine", "arm", "head"}, true},
      {false, false, false, {}, false},
      {false, true, false, {"root", "spine"}, false},
      {false, false, true, {"root", "spine", "arm", "head"}, true},
  };
  playBend(2);
  for (const auto& s : cases) {
    SCOPED_TRACE(::testing::Message() << s.fullPose << s.partialOnly << s.force);
    for (BoneRecord& b : c->boneTable().bones) b.modelMatrix = Matrix34(0.0f);
    if (s.fullPose) {
      m->flags |= ModelAnimationComponent::kModelFullPose;
    } else {
      m->flags &= ~ModelAnimationComponent::kModelFullPose;
    }
    ASSERT_TRUE(c->computeBones(step(0.0), s.partialOnly, s.force));
    for (const char* name : {"root", "spine", "arm", "head"}) {
      const bool wanted =
          std::find_if(s.computed.begin(), s.computed.end(), [&](const char* n) {
            return std::string(n) == name;
          }) != s.computed.end();
      const bool computed = record(name).modelMatrix.axes.row[0].x != 0.0f;
      EXPECT_EQ(wanted, computed) << name;
    }
    EXPECT_EQ(s.stillComputing,
              (m->flags & ModelAnimationComponent::kModelPoseComputing) != 0);
  }
}

TEST_F(ComponentTest, BonesWithoutBodyDataTakeTheirRestPose) {
  playBend(5);  // t = 0.5: the spine at 30 degrees, the arm at 0.45
  BoneRecord& head = record("head");
  head.current.position[0] = 9.0f;
  head.current.rotation[0] = 0.5f;
  m->flags |= ModelAnimationComponent::kModelFullPose;
  ASSERT_TRUE(c->computeBones(step(0.0), false, false));
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(head.rest.position[i], head.current.position[i]);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(head.rest.rotation[i], head.current.rotation[i]);
  EXPECT_NEAR(0.45f, record("arm").current.position[0], 1e-3f);
  const float half = 0.5f * kPi / 6.0f;
  EXPECT_NEAR(std::sin(half), record("spine").current.rotation[0], 1e-3f);
  // The head hangs from the turned spine: 0.5 up the spine's tilted axis.
  Matrix34 matrix;
  ASSERT_TRUE(c->boneMatrix(bone("head"), matrix, false));
  EXPECT_NEAR(1.0f + 0.5f * std::cos(kPi / 6.0f), matrix.t.y, 1e-3f);
  EXPECT_NEAR(0.5f * std::sin(kPi / 6.0f), std::fabs(matrix.t.z), 1e-3f);
  // The body layer scales nothing.
  for (float s : record("spine").current.scale) EXPECT_FLOAT_EQ(1.0f, s);
}

TEST_F(ComponentTest, NoChangeNoPose) {
  m->flags |= ModelAnimationComponent::kModelFullPose;
  m->flags &= ~(ModelAnimationComponent::kModelRecompute | ModelAnimationComponent::kModelRecompute2);
  c->rebuildBoneMap();  // the reorder sets the rest matrices
  record("arm").modelMatrix = Matrix34(0.0f);
  ASSERT_TRUE(c->computeBones(step(0.1), true, true));
  EXPECT_FLOAT_EQ(0.0f, record("arm").modelMatrix.axes.row[0].x);
  m->flags |= ModelAnimationComponent::kModelRecompute;
  ASSERT_TRUE(c->computeBones(step(0.1), true, true));
  EXPECT_FLOAT_EQ(1.0f, record("arm").modelMatrix.axes.row[0].x);
}

// A viseme moves a bone by its weight's share of the way to the viseme's
// pose; a negative weight moves it the other way. Scale ends at 1.
TEST_F(ComponentTest, VisemesAddTheirWeightedOffsets) {
  BoneTable& table = c->boneTable();
  VisemePoseSet set;
  for (PoseTransform& pose : set.poses) pose = record("head").rest;
  set.poses[2].position[2] = 0.2f;
  table.visemePoseSets.push_back(set);
  record("head").visemeSet = int16_t(table.visemePoseSets.size() - 1);
  m->flags |= ModelAnimationComponent::kModelFullPose | ModelAnimationComponent::kModelRecompute;
  const struct {
    float weight;
    bool face;
    float z;
  } cases[] = {{0.5f, true, 0.1f}, {-0.5f, true, -0.1f}, {0.0f, true, 0.0f}, {0.5f, false, 0.0f}};
  for (const auto& s : cases) {
    SCOPED_TRACE(s.weight);
    table.visemeKey[2] = s.weight;
    record("head").rest.scale[0] = 2.0f;  // the visemes end at scale 1
    if (s.face) {
      m->flags |= ModelAnimationComponent::kModelTracking;
    } else {
      m->flags &= ~ModelAnimationComponent::kModelTracking;
    }
    ASSERT_TRUE(c->computeBones(step(0.0), false, false));
    EXPECT_NEAR(s.z, record("head").current.position[2], 1e-5f);
    EXPECT_NEAR(0.5f, record("head").current.position[1], 1e-5f);
    if (s.face && s.weight != 0.0f) {
      EXPECT_FLOAT_EQ(1.0f, record("head").current.scale[0]);
    }
    record("head").rest.scale[0] = 1.0f;
  }
}

TEST_F(ComponentTest, TheTrackerAnswersByItsBitAndRecords) {
  m->flags &= ~ModelAnimationComponent::kModelTracking;
  EXPECT_FALSE(c->trackerStep(step(0.0), false));
  EXPECT_TRUE(c->trackerStep(step(0.0), true));
  m->flags |= ModelAnimationComponent::kModelTracking;
  EXPECT_TRUE(c->trackerStep(step(0.0), false));
}

TEST_F(ComponentTest, AFollowerTakesTheTimeOfTheSameInstances) {
  Model* other = model(resource("rig2", fourBones()), "rig_2");
  ASSERT_NE(nullptr, other);
  ModelAnimationComponent& follower = component(*other);
  ASSERT_TRUE(follower.playSequence("[test.bend]", ModelAnimation::kBody, ModelAnimation::kPlay));
  follower.advance(step(0.1), false, false);
  playBend(4);
  follower.applyLayerSettings(*c);
  EXPECT_DOUBLE_EQ(c->layer(0).instance(0)->time.t, follower.layer(0).instance(0)->time.t);
  // A different number of instances: nothing is taken.
  ASSERT_TRUE(follower.playSequence("[test.bend]", ModelAnimation::kBody, ModelAnimation::kAppend));
  c->advance(step(0.1), false, false);
  const double before = follower.layer(0).instance(0)->time.t;
  follower.applyLayerSettings(*c);
  EXPECT_DOUBLE_EQ(before, follower.layer(0).instance(0)->time.t);
}

TEST_F(ComponentTest, DestroyingAComponentUnregistersWhatBothLayersPlay) {
  AnimationResource* bend = g_animation->animations->findOrCreate("test.bend");
  ASSERT_NE(nullptr, bend);
  auto other = std::make_unique<ModelAnimationComponent>(*m);
  ASSERT_TRUE(other->playSequence("[test.bend]", ModelAnimation::kBody, ModelAnimation::kPlay));
  ASSERT_TRUE(other->playSequence("[test.bend]", ModelAnimation::kFace, ModelAnimation::kPlay));
  ASSERT_TRUE(other->prepareLayers());
  ASSERT_TRUE(other->layer(0).instance(0)->pushed());
  ASSERT_TRUE(other->layer(1).instance(0)->pushed());
  const int32_t registered = bend->referrerCount();
  other.reset();
  EXPECT_EQ(registered - 2, bend->referrerCount());
  // The model's own component is left as it was.
  EXPECT_EQ(4, c->boneCount());
}

TEST_F(ComponentTest, StoppingEmptiesTheLayersAndTheBones) {
  playBend(2);
  ASSERT_EQ(1, c->layer(0).instanceCount());
  c->stopLayers();
  EXPECT_EQ(0, c->layer(0).instanceCount());
  EXPECT_EQ(-1, c->layer(0).sequenceId());
  EXPECT_EQ(0, c->boneCount());
  EXPECT_TRUE(c->boneTable().ordered.empty());
  EXPECT_FALSE(c->isAnyLayerBusy());
}

// A text of blanks only is an empty sequence on either layer: it is played
// (true) without wrapping it as one unnamed animation, so nothing is looked
// up and nothing is logged.
TEST_F(ComponentTest, ABlankTextIsAnEmptySequence) {
  for (const char* text : {"   ", " \r\n "}) {
    for (int32_t channel : {ModelAnimation::kBody, ModelAnimation::kFace}) {
      SCOPED_TRACE(::testing::PrintToString(std::string(text)) + " " + std::to_string(channel));
      const int32_t animations = c->animationCount();
      LogCapture log;
      EXPECT_TRUE(c->playSequence(text, channel, ModelAnimation::kPlay));
      EXPECT_TRUE(log.texts().empty()) << ::testing::PrintToString(log.texts());
      EXPECT_EQ(0, c->layer(channel == ModelAnimation::kFace ? 1 : 0).instanceCount());
      EXPECT_EQ(animations, c->animationCount());
    }
  }
}

}  // namespace model_animation_component_tests
