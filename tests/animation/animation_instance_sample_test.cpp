// Pose sampling of an animation instance: one frame or two interpolated,
// the last frame at t = 1, bones without a track, the flags that drop the
// bone's transform, and root motion across a loop's wrap with the
// hemisphere rule for rotations.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/animation/animation_instance_fixture.h"

namespace {

class InstanceSampleTest : public AnimationInstanceTest {
 protected:
  InstanceSampleTest() : walker(modelWithBones("walker", {"arm", "root"})) {}

  // An initialised instance at full level.
  std::unique_ptr<AnimationInstance> playing(const char* name, const FixtureAnimation& a,
                                             uint32_t flags = 0) {
    auto instance = AnimationInstance::create(animation(name, a), &walker, flags);
    EXPECT_TRUE(instance->initialise());
    runFull(*instance);
    return instance;
  }
  void at(AnimationInstance& instance, double t) {
    instance.time.t = t;
    instance.time.updateFrames();
  }

  const float weights[5] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  Model& walker;
};

// Three frames of an arm: x 0, 10, 20, and a quarter turn about z from
// frame 0 to frame 1.
FixtureAnimation armSwing() {
  FixtureAnimation a;
  a.frames = 3;
  FixtureTrack t;
  t.bone = "arm";
  t.position[0] = FixtureChannel{0, 0, 2};
  t.rotation[2] = FixtureChannel{0, 3, 5};
  t.rotation[3] = FixtureChannel{0, 6, 8};
  t.lastFrame = 2;
  a.tracks.push_back(t);
  const float s = std::sqrt(0.5f);
  a.keys = {0.0f, 10.0f, 20.0f, 0.0f, s, s, 1.0f, s, s};
  return a;
}

TEST_F(InstanceSampleTest, SamplesOneFrameOrInterpolatesTwo) {
  auto instance = playing("swing", armSwing());
  const struct {
    const char* what;
    double t;
    float x;
    float angle;  // about z, in radians
  } cases[] = {
      {"first frame", 0.0, 0.0f, 0.0f},
      {"between frames 0 and 1", 0.25, 5.0f, float(M_PI / 4.0)},
      {"between frames 1 and 2", 0.75, 15.0f, float(M_PI / 2.0)},
      {"t = 1 takes the last frame only", 1.0, 20.0f, float(M_PI / 2.0)},
  };
  for (const auto& c : cases) {
    at(*instance, c.t);
    PoseTransform out;
    out.reset();
    ASSERT_TRUE(instance->sample(out, 0, 1.0f, 0)) << c.what;
    EXPECT_NEAR(c.x, out.position[0], 1e-5) << c.what;
    EXPECT_NEAR(std::sin(c.angle / 2.0f), out.rotation[2], 1e-5) << c.what;
    EXPECT_NEAR(std::cos(c.angle / 2.0f), out.rotation[3], 1e-5) << c.what;
    // Channels the track lacks keep what the output held.
    EXPECT_EQ(0.0f, out.position[1]) << c.what;
    EXPECT_EQ(1.0f, out.scale[0]) << c.what;
  }
  // A fraction of exactly 1 takes the second frame.
  instance->time.frame0 = 0;
  instance->time.frame1 = 1;
  instance->time.fraction = 1.0;
  PoseTransform out;
  ASSERT_TRUE(instance->sample(out, 0, 1.0f, 0));
  EXPECT_EQ(10.0f, out.position[0]);
  finish(instance);
}

TEST_F(InstanceSampleTest, BonesWithoutATrackGiveNothing) {
  auto instance = playing("swing", armSwing());
  PoseTransform out;
  out.position[0] = 7.0f;
  for (int32_t bone : {1, 2, -1}) {
    EXPECT_FALSE(instance->sample(out, bone, 1.0f, 0)) << bone;
    EXPECT_EQ(7.0f, out.position[0]) << bone;
  }
  // Not initialised: no bone map at all.
  auto unbound = AnimationInstance::create(*instance->resource(), &walker, 0);
  EXPECT_FALSE(unbound->sample(out, 0, 1.0f, 0));
  finish(instance);
}

TEST_F(InstanceSampleTest, TheWeightFactorScalesTheBlendWeight) {
  auto instance = playing("swing", armSwing());
  instance->update(step(0.01), false);
  ASSERT_EQ(1.0f, instance->weight(weights));
  PoseTransform out;
  instance->sample(out, 0, 0.25f, 0);
  EXPECT_EQ(0.25f, instance->blendWeight);
  finish(instance);
}

TEST_F(InstanceSampleTest, DroppingTheBoneZeroesTheSample) {
  auto instance = playing("swing", armSwing());
  at(*instance, 0.5);
  for (uint32_t flags : {AnimationInstance::kSampleDrop, AnimationInstance::kSampleRoot}) {
    PoseTransform out;
    ASSERT_TRUE(instance->sample(out, 0, 1.0f, flags)) << flags;
    for (float v : out.rotation) EXPECT_EQ(0.0f, v) << flags;
    for (float v : out.position) EXPECT_EQ(0.0f, v) << flags;
    for (float v : out.scale) EXPECT_EQ(0.0f, v) << flags;
  }
  finish(instance);
}

TEST_F(InstanceSampleTest, RootMotionAddsUpAcrossTheWrap) {
  // Five looping frames moving one unit a frame; 0.06 s steps move 1.5
  // frames: 1.5, 3, then past the end to 0.5.
  FixtureAnimation a = movingTrack("root", 5, {0.0f, 1.0f, 2.0f, 3.0f, 4.0f});
  auto instance = playing("walk", a, AnimationInstance::kLooping);
  const int32_t rootBone = 1;
  const struct {
    float delta;  // accumulated after the step
    bool wrapped;
  } steps[] = {
      {0.0f, false},  // the first step only sets where the root was
      {1.5f, false},  // 1.5 -> 3
      {3.0f, true},   // 3 -> 4 (the end), then 0 -> 0.5
  };
  for (const auto& s : steps) {
    instance->update(step(0.06), false);
    instance->weight(weights);
    PoseTransform out;
    out.reset();
    ASSERT_TRUE(instance->sample(out, rootBone, 1.0f, AnimationInstance::kSampleRoot));
    EXPECT_NEAR(s.delta, instance->root.delta.position[0], 1e-4);
    EXPECT_TRUE(instance->root.valid);
    EXPECT_EQ(instance->time.frame0, instance->root.cursor.frame0);
    EXPECT_EQ(0.0f, out.position[0]);  // the motion left the pose
  }
  EXPECT_NEAR(0.5f, instance->root.previous.position[0], 1e-4);
  finish(instance);
}

TEST_F(InstanceSampleTest, RootMotionIsWeighted) {
  FixtureAnimation a = movingTrack("root", 5, {0.0f, 1.0f, 2.0f, 3.0f, 4.0f});
  auto instance = playing("walk", a, AnimationInstance::kLooping);
  instance->entryWeight = 0.5f;
  for (int i = 0; i < 2; ++i) {
    instance->update(step(0.06), false);
    instance->weight(weights);
    PoseTransform out;
    instance->sample(out, 1, 1.0f, AnimationInstance::kSampleRoot);
  }
  EXPECT_NEAR(0.75f, instance->root.delta.position[0], 1e-4);
  EXPECT_EQ(0.5f, instance->root.weight);
  finish(instance);
}

TEST_F(InstanceSampleTest, ARootRotationFlippedToTheOtherHemisphereDoesNotTurn) {
  // w goes from 1 to -1: the same orientation.
  FixtureAnimation a;
  a.frames = 3;
  FixtureTrack t;
  t.bone = "root";
  t.rotation[3] = FixtureChannel{0, 0, 2};
  t.lastFrame = 2;
  a.tracks.push_back(t);
  a.keys = {1.0f, 1.0f, -1.0f};
  auto instance = playing("flip", a);
  for (int i = 0; i < 2; ++i) {
    instance->update(step(0.04), false);
    instance->weight(weights);
    PoseTransform out;
    out.reset();
    instance->sample(out, 1, 1.0f, AnimationInstance::kSampleRoot);
  }
  EXPECT_EQ(1.0, instance->time.t);
  EXPECT_EQ(-1.0f, instance->root.previous.rotation[3]);
  EXPECT_NEAR(0.0f, instance->root.delta.rotation[3], 1e-6);
  finish(instance);
}

TEST_F(InstanceSampleTest, NoRootCursorNoRootMotion) {
  FixtureAnimation a = movingTrack("root", 5, {0.0f, 1.0f, 2.0f, 3.0f, 4.0f});
  auto instance = playing("walk", a, AnimationInstance::kLooping);
  instance->root.valid = true;  // left over, without a cursor
  PoseTransform out;
  ASSERT_TRUE(instance->sample(out, 1, 1.0f, AnimationInstance::kSampleRoot));
  EXPECT_FALSE(instance->root.valid);
  EXPECT_EQ(0.0f, instance->root.delta.position[0]);
  finish(instance);
}

}  // namespace
