// The seam animation of a model: the skeleton gathered from the model data's
// bones and sorted by name, and the sequence texts it accepts per channel.
#include "animation/model_animation_seam.h"

#include <gtest/gtest.h>

#include "objects/model.h"
#include "tests/animation/animation_lookup_fixture.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

namespace {

class ModelAnimationSeamTest : public SeamWorldTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(databaseReady);
    model = scene.createModel("crate", "crate_1", Matrix34(1.0f), 0);
    ASSERT_NE(nullptr, model);
    animation = dynamic_cast<ModelAnimationSeam*>(model->animation());
    ASSERT_NE(nullptr, animation) << "the application connects the seam factory";
  }

  // The animations the sequence texts name (made after the application,
  // so that it wins over the application's lookup while the test runs).
  struct Animations : TestAnimationLookup {
    Animations() {
      for (const char* name : {"idle", "walk", "run", "stop", "sit", "smile"}) add(name, 26);
    }
  } animations;
  Scene scene{"game"};
  Model* model = nullptr;
  ModelAnimationSeam* animation = nullptr;
};

TEST_F(ModelAnimationSeamTest, TheSkeletonIsTheDataBonesSortedByName) {
  // Stored as root, hinge, lamp.
  ASSERT_EQ(3, animation->boneCount());
  EXPECT_EQ(0, animation->findBone("hinge"));
  EXPECT_EQ(1, animation->findBone("lamp"));
  EXPECT_EQ(2, animation->findBone("root"));
  EXPECT_EQ(-1, animation->findBone("bip01"));
  EXPECT_EQ(-1, animation->findBone(nullptr));
  Matrix34 out(0.0f);
  // hinge was stored second: bind y 1, offset x 1.
  ASSERT_TRUE(animation->boneMatrix(0, out, false));
  EXPECT_FLOAT_EQ(1.0f, out.t.y);
  ASSERT_TRUE(animation->boneMatrix(0, out, true));
  EXPECT_FLOAT_EQ(1.0f, out.t.x);
  EXPECT_FALSE(animation->boneMatrix(3, out, false));
  EXPECT_FALSE(animation->boneMatrix(-1, out, false));
  // The model finds its bones through its animation.
  EXPECT_EQ(2, model->findBone("root"));
}

TEST_F(ModelAnimationSeamTest, ABareNameIsPlayedRepeatedFromARandomStart) {
  ASSERT_TRUE(animation->playSequence("idle", ModelAnimation::kBody, ModelAnimation::kPlay));
  const AnimationSequence& body = animation->sequence(ModelAnimation::kBody);
  ASSERT_EQ(1, body.entries.count());
  EXPECT_STREQ("idle", body.entries[0].name);
  EXPECT_TRUE(body.entries[0].flags & AnimationSequenceEntry::kRandomStart);
  EXPECT_TRUE(body.entries[0].flags & AnimationSequenceEntry::kLengthRelative);
  EXPECT_EQ(0, animation->sequence(ModelAnimation::kFace).entries.count());
}

TEST_F(ModelAnimationSeamTest, PlayReplacesAndAppendFollows) {
  const struct {
    const char* text;
    int32_t channel;
    int32_t mode;
    bool accepted;
    int32_t entriesAfter;  // on that channel
  } steps[] = {
      {"[walk] [run ,2]", ModelAnimation::kBody, ModelAnimation::kPlay, true, 2},
      {"[stop]", ModelAnimation::kBody, ModelAnimation::kAppend, true, 3},
      {"[sit]", ModelAnimation::kBody, ModelAnimation::kPlay, true, 1},
      {"[sit ,0]", ModelAnimation::kBody, ModelAnimation::kPlay, false, 1},
      {"[smile]", ModelAnimation::kFace, ModelAnimation::kPlay, true, 1},
      {"[smile]", 2, ModelAnimation::kPlay, false, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.text);
    EXPECT_EQ(s.accepted, animation->playSequence(s.text, s.channel, s.mode));
    if (s.channel == ModelAnimation::kBody || s.channel == ModelAnimation::kFace) {
      EXPECT_EQ(s.entriesAfter, animation->sequence(s.channel).entries.count());
    }
  }
  EXPECT_STREQ("sit", animation->sequence(ModelAnimation::kBody).entries[0].name);
}

TEST_F(ModelAnimationSeamTest, NoControllerIsMadeForAnyKind) {
  for (int32_t kind = 0; kind <= 4; ++kind) {
    EXPECT_EQ(nullptr, createModelController(kind, *model)) << kind;
  }
}

}  // namespace

namespace {

// The bone map is empty until rebuilt, then names the skeleton's bones in
// order; the seam holds no animations and no layer values.
TEST_F(ModelAnimationSeamTest, TheBoneMapNamesTheSkeletonOnceRebuilt) {
  EXPECT_EQ(-1, animation->mappedBone(0));
  EXPECT_STREQ("", animation->firstMappedBoneName());
  animation->rebuildBoneMap();
  EXPECT_EQ(0, animation->mappedBone(0));
  EXPECT_EQ(2, animation->mappedBone(2));
  EXPECT_EQ(-1, animation->mappedBone(3));
  EXPECT_EQ(-1, animation->mappedBone(-1));
  EXPECT_STREQ("hinge", animation->firstMappedBoneName());
  EXPECT_STREQ("root", animation->boneName(2));
  EXPECT_EQ(nullptr, animation->boneName(3));
  EXPECT_EQ(nullptr, animation->boneName(-1));
  EXPECT_EQ(0, animation->animationCount());
  EXPECT_EQ(nullptr, animation->animationName(0));
  EXPECT_FLOAT_EQ(0.0f, animation->bodyPeriod());
  EXPECT_FLOAT_EQ(0.0f, animation->activeSpeed(ModelAnimation::kBody));
  EXPECT_FLOAT_EQ(0.0f, animation->activeDirection(ModelAnimation::kBody));
  EXPECT_FLOAT_EQ(0.0f, animation->blendedPosition(ModelAnimation::kBody));
}

}  // namespace
