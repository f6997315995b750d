// The recording animation instance: its sounds reach the application tagged
// with the instance, the started-sounds mark, and the list of its calls.
#include "animation/animation_instance_seam.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/world_effects.h"
#include "tests/support/test_support.h"

namespace {

// Keeps one entry per call in three parallel vectors, so index i in names, positions and tags
// describes the same sound. The answer field is what the instance under test sees as the outcome
// of playing.
class SoundRecorder : public WorldEffects {
 public:
  bool play3dSound(const char* name, const Vector3& at, uintptr_t soundTag) override {
    // The name becomes a std::string here, which needs a non-null pointer, so the instance has to
    // turn a null alias into text before calling.
    names.push_back(name);
    positions.push_back(at);
    tags.push_back(soundTag);
    return answer;
  }
  std::vector<std::string> names;
  std::vector<Vector3> positions;
  std::vector<uintptr_t> tags;
  bool answer = true;
};

class AnimationInstanceSeamTest : public ::testing::Test {
 protected:
  // Members are built before this body runs and destroyed after the destructor body, so the global
  // pointer refers to a live recorder for the whole test.
  AnimationInstanceSeamTest() { setWorldEffects(&effects); }
  ~AnimationInstanceSeamTest() override { setWorldEffects(nullptr); }

  SoundRecorder effects;
  LogCapture log;
};

TEST_F(AnimationInstanceSeamTest, SoundsAreTaggedWithTheInstance) {
  AnimationInstanceSeam first, second;
  EXPECT_TRUE(first.playSound("door_creak", Vector3(1.0f, 2.0f, 3.0f)));
  EXPECT_TRUE(second.playSound("bell", Vector3(0.0f, 0.0f, 0.0f)));
  // Asserted rather than expected, because the checks below index into the recorded vectors.
  ASSERT_EQ((std::vector<std::string>{"door_creak", "bell"}), effects.names);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&first), effects.tags[0]);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&second), effects.tags[1]);
  EXPECT_EQ(first.soundTag(), effects.tags[0]);
  EXPECT_FLOAT_EQ(2.0f, effects.positions[0].y);
  EXPECT_TRUE(first.startedSounds());
  EXPECT_TRUE(log.has("Animation sound [door_creak] played"));
}

TEST_F(AnimationInstanceSeamTest, ReleaseClearsTheMarkOnce) {
  AnimationInstanceSeam instance;
  EXPECT_TRUE(instance.releaseSounds());  // nothing started yet
  instance.playSound("step", Vector3());
  EXPECT_TRUE(instance.releaseSounds());
  EXPECT_FALSE(instance.startedSounds());
  EXPECT_TRUE(instance.releaseSounds());
  // Three releases were made but only the middle one had a sound to let go, so the message appears
  // once.
  EXPECT_EQ(1, log.count("Animation sounds released"));

  const auto& calls = instance.calls();
  // Calls are listed in order: release, play, release, release. A release that had nothing to do
  // still returns true and is listed, with released false.
  ASSERT_EQ(4u, calls.size());
  EXPECT_EQ(AnimationInstanceSeam::Call::kRelease, calls[0].kind);
  EXPECT_FALSE(calls[0].released);
  EXPECT_EQ(AnimationInstanceSeam::Call::kPlay, calls[1].kind);
  EXPECT_EQ("step", calls[1].alias);
  EXPECT_TRUE(calls[1].played);
  EXPECT_TRUE(calls[2].released);
  EXPECT_FALSE(calls[3].released);
}

TEST_F(AnimationInstanceSeamTest, WithoutItsSoundFlagAReleaseKeepsTheMark) {
  AnimationInstanceSeam instance;
  // With the flag off, the release still reports success, but the mark stays and the call is
  // recorded as not released.
  instance.soundFlag = false;
  instance.playSound("step", Vector3());
  EXPECT_TRUE(instance.releaseSounds());
  EXPECT_TRUE(instance.startedSounds());
  EXPECT_FALSE(instance.calls().back().released);
}

TEST_F(AnimationInstanceSeamTest, ASoundThatDoesNotPlayIsRecordedAsSuch) {
  // The recorder still notes the call but reports failure, which has to come back through
  // playSound.
  effects.answer = false;
  AnimationInstanceSeam instance;
  EXPECT_FALSE(instance.playSound("missing", Vector3()));
  EXPECT_FALSE(instance.calls().back().played);
  EXPECT_TRUE(log.has("Animation sound [missing] NOT played"));
  // A null alias is an empty one.
  EXPECT_FALSE(instance.playSound(nullptr, Vector3()));
  EXPECT_EQ("", effects.names.back());
}

}  // namespace
