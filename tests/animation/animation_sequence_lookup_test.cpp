// Sequences compiled against the animation data manager: durations and the
// looping flag from the ".ani4" files of a package, one item per animation
// however many sequences name it, and the messages of missing, broken and
// one-frame animations.
#include "animation/animation_sequence_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "animation/animation_data_managers.h"
#include "tests/animation/animation_fixture.h"

namespace {

using animation_fixture::ani4Bytes;

// An ".ani4" whose flags say it loops.
std::string loopingAni4(int32_t frames) {
  std::string bytes = ani4Bytes(frames);
  // The four bytes at offset 4 are overwritten in the host's byte order. The frame count passed to
  // ani4Bytes stays as it was.
  const int32_t looping = 1;
  std::memcpy(&bytes[4], &looping, 4);
  return bytes;
}

class SequenceLookupTest : public AnimationDataTest {
 protected:
  void SetUp() override {
    AnimationDataTest::SetUp();
    setUpPackage({{".ani4", {{"walk", loopingAni4(51)},
                             {"sit_down", ani4Bytes(11)},
                             {"pose", ani4Bytes(1)},
                             {"broken", "\x01\x02"}}}});
    // The globals are saved before they are replaced, and TearDown puts them back in reverse
    // order. Without that, g_animation would point at a member of a destroyed fixture once the
    // test ends.
    savedCore = g_animation;
    g_animation = &managers;
    savedLookup = animationDataLookup();
    setAnimationDataLookup(managerAnimationLookup());
  }
  void TearDown() override {
    setAnimationDataLookup(savedLookup);
    g_animation = savedCore;
    AnimationDataTest::TearDown();
  }

  AnimationDataManagers managers;
  AnimationDataManagers* savedCore = nullptr;
  AnimationDataLookup* savedLookup = nullptr;
};

TEST_F(SequenceLookupTest, EntriesTakeTheirDurationAndLoopingFromTheAnimation) {
  AnimationSequence sequence;
  ASSERT_TRUE(sequence.parse("[walk] [-sit_down]"));
  ASSERT_EQ(2, sequence.entries.count());
  // A duration counts the steps between frames at 25 a second: 51 frames give 50 / 25 = 2 s, and
  // 11 give 10 / 25 = 0.4 s. Playing backwards leaves it positive.
  EXPECT_DOUBLE_EQ(2.0, sequence.entries[0].duration);
  EXPECT_TRUE(sequence.entries[0].flags & AnimationSequenceEntry::kLooping);
  EXPECT_NEAR(0.4, sequence.entries[1].duration, 1e-12);
  EXPECT_FALSE(sequence.entries[1].flags & AnimationSequenceEntry::kLooping);
}

TEST_F(SequenceLookupTest, TwoSequencesNamingOneAnimationShareItsItem) {
  AnimationSequence first, second;
  ASSERT_TRUE(first.parse("[walk]"));
  ASSERT_TRUE(second.parse("0.5[walk ,2]"));
  // The blend period and speed of the second text belong to its entry, so they do not call for
  // another item.
  EXPECT_EQ(1, managers.animations->count());
}

TEST_F(SequenceLookupTest, AMissingAnimationIsReportedUnlessTolerated) {
  {
    LogCapture log;
    AnimationSequence sequence;
    EXPECT_FALSE(sequence.parse("[ghost]"));
    EXPECT_TRUE(log.has("Fail while create animation data [ghost]: Resource file [ghost.ani4] "
                        "not found"))
        << ::testing::PrintToString(log.texts());
    EXPECT_TRUE(log.has("Animation stack compiler: Can't load animation [ghost] data"));
  }
  // This capture starts after the first one has ended, and the name is a new one, so the empty log
  // below speaks for the tolerated parse alone.
  LogCapture log;
  AnimationSequence sequence;
  ASSERT_TRUE(sequence.parse("[phantom]", true));
  EXPECT_DOUBLE_EQ(1.0, sequence.entries[0].duration);
  // Nothing was loaded for it: no item, no message.
  EXPECT_EQ(nullptr, managers.animations->find("phantom"));
  EXPECT_TRUE(log.texts().empty()) << ::testing::PrintToString(log.texts());
}

TEST_F(SequenceLookupTest, BrokenAndOneFrameAnimationsFailTheCompile) {
  LogCapture log;
  AnimationSequence broken;
  // Tolerance covers a file that is absent. This one exists with two bytes in it, so the compile
  // still fails.
  EXPECT_FALSE(broken.parse("[broken]", true));
  EXPECT_TRUE(log.has("Animation stack compiler: Can't load animation [broken] data"));
  AnimationSequence pose;
  EXPECT_FALSE(pose.parse("[walk] [pose]"));
  // One frame gives 0 / 25 = 0 s, which no entry may have. The walk entry compiled before it
  // stays.
  EXPECT_EQ(1, pose.entries.count());
}

TEST_F(SequenceLookupTest, WithoutAnAnimationCoreNothingLoads) {
  // The lookup from SetUp remains installed, so the strict parse fails. With no lookup at all, the
  // same text would compile with one-second entries.
  g_animation = nullptr;
  LogCapture log;
  AnimationSequence sequence;
  EXPECT_FALSE(sequence.parse("[walk]"));
  EXPECT_TRUE(log.has("Animation stack compiler: Can't load animation [walk] data"));
  ASSERT_TRUE(sequence.parse("[walk]", true));
  EXPECT_DOUBLE_EQ(1.0, sequence.entries[0].duration);
}

}  // namespace
