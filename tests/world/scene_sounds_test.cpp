// The scene's sounds: five channel lists of sounds the sound system makes,
// looked up and deleted by name, pushed, restored and re-applied with the
// scene.
#include <gtest/gtest.h>

#include "tests/world/scene_object_fakes.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

namespace {

using scene_fakes::calls;
using scene_fakes::FakeSound;
using scene_fakes::FakeSoundMaker;

// Tests of a scene's sounds with a fake maker in place of the sound system. The maker is set
// globally and records each request, while the fake sounds write what is done to them into the
// shared calls() list, which is why that list is emptied before each test. The maker's pointer is
// taken back in the destructor's body, while the member is still alive.
class SceneSoundsTest : public SeamWorldTest {
 protected:
  SceneSoundsTest() {
    calls().clear();
    setSceneSoundMaker(&maker);
  }
  ~SceneSoundsTest() override { setSceneSoundMaker(nullptr); }

  FakeSoundMaker maker;
};

// A null name and an empty one both become "auto-sound-id", and that name may occur more than once
// in a channel. Lookup and deletion by name take the first match, so unnamed sounds go in the
// order of their creation.
TEST_F(SceneSoundsTest, UnnamedSoundsShareTheAutoNameAndTheFirstIsDeleted) {
  Scene scene("game");
  SceneSound* first = scene.sounds().createSound(2, nullptr, "rain_loop", 0x2000);
  SceneSound* second = scene.sounds().createSound(2, "", "wind_loop", 0);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_STREQ("auto-sound-id", first->instanceName());
  EXPECT_STREQ("auto-sound-id", second->instanceName());
  // The maker is asked with the flags plus 4, the source as the alias.
  ASSERT_EQ(2u, maker.requests.size());
  // The flags are written in decimal: 0x2000 + 4 = 0x2004, that is 8196.
  EXPECT_EQ("2 auto-sound-id rain_loop " + std::to_string(0x2004), maker.requests[0]);
  EXPECT_EQ(first, scene.sounds().soundAt(2, "auto-sound-id"));
  // Not pushed by its creation.
  EXPECT_FALSE(first->flags & SceneSound::kPushed);

  EXPECT_TRUE(scene.sounds().deleteSound(2, "auto-sound-id"));
  ASSERT_EQ(1u, scene.sounds().soundList(2).size());
  // The second sound has moved up to index 0, so an index taken before a deletion no longer holds.
  EXPECT_EQ(second, scene.sounds().soundList(2)[0].get());
  EXPECT_EQ((std::vector<std::string>{"release auto-sound-id", "delete auto-sound-id"}), calls());
  scene.release();
  EXPECT_TRUE(scene.sounds().soundList(2).empty());
}

TEST_F(SceneSoundsTest, ANamedSoundIsOncePerChannel) {
  Scene scene("game");
  ASSERT_NE(nullptr, scene.sounds().createSound(0, "door", "door_open", 0));
  LogCapture log;
  // The name alone decides: another source under the same name is still a duplicate.
  EXPECT_EQ(nullptr, scene.sounds().createSound(0, "door", "door_close", 0));
  EXPECT_TRUE(log.has("Scene sound [door] already exist in scene [game]"));
  // Another channel is another list.
  EXPECT_NE(nullptr, scene.sounds().createSound(1, "door", "door_voice", 0));
  EXPECT_EQ(0, scene.sounds().soundIndex(1, "door"));
  // Names are compared with their case.
  EXPECT_EQ(-1, scene.sounds().soundIndex(1, "Door"));
  // When the maker gives no sound, creation returns null and must not leave an empty entry in the
  // list.
  maker.refuse = true;
  EXPECT_EQ(nullptr, scene.sounds().createSound(3, "hum", "hum", 0));
  EXPECT_TRUE(scene.sounds().soundList(3).empty());
  scene.release();
}

TEST_F(SceneSoundsTest, ChannelsOutsideTheFiveListsAreRefused) {
  Scene scene("game");
  const int32_t channels[] = {-1, 5, 1000};
  for (int32_t channel : channels) {
    SCOPED_TRACE(channel);
    LogCapture log;
    EXPECT_EQ(-1, scene.sounds().soundIndex(channel, "door"));
    EXPECT_EQ(nullptr, scene.sounds().soundAt(channel, "door"));
    EXPECT_EQ(nullptr, scene.sounds().createSound(channel, "door", "door_open", 0));
    // One message for each of the three calls above. The valid channels are 0 to 4, so 5 is the
    // first one past the end.
    EXPECT_EQ(3, log.count("INVALID SOUND INDEX"));
    EXPECT_TRUE(scene.sounds().soundList(channel).empty());
  }
  // The channel is checked before the maker is asked, so no sound is made that no list could hold.
  EXPECT_TRUE(maker.requests.empty());
}

TEST_F(SceneSoundsTest, ASoundInItsOwnEventHandlerStays) {
  Scene scene("game");
  SceneSound* sound = scene.sounds().createSound(0, "bell", "bell", 0);
  ASSERT_NE(nullptr, sound);
  // Both bits are set to show which comes first: the handler check refuses before the stop, so
  // calls() stays empty and the sound isn't deleted under its own running code.
  sound->flags |= SceneSound::kInOwnHandler | SceneSound::kPlaying;
  LogCapture log;
  EXPECT_FALSE(scene.sounds().deleteSound(0, "bell"));
  EXPECT_TRUE(log.has("Sound [bell] try to delete self from our event handler"));
  EXPECT_EQ(sound, scene.sounds().soundAt(0, "bell"));
  EXPECT_TRUE(calls().empty());
  // Out of its handler, a playing sound is stopped (its event fires) first.
  sound->flags &= ~SceneSound::kInOwnHandler;
  EXPECT_TRUE(scene.sounds().deleteSound(0, "bell"));
  // The order matters: the stop and its event need a live sound, so release and delete come after
  // it.
  EXPECT_EQ((std::vector<std::string>{"stop bell event", "release bell", "delete bell"}), calls());
}

// The same missing name gives three answers: success without a message while the maker isn't
// audible or there is no maker at all, and a failure with an error once sound can be heard.
TEST_F(SceneSoundsTest, AMissingNameIsAnErrorOnlyWhileSoundIsAudible) {
  Scene scene("game");
  {
    LogCapture log;
    EXPECT_TRUE(scene.sounds().deleteSound(4, "theme"));
    EXPECT_TRUE(log.messages().empty());
  }
  {
    setSceneSoundMaker(nullptr);
    LogCapture log;
    EXPECT_TRUE(scene.sounds().deleteSound(4, "theme"));
    EXPECT_TRUE(log.messages().empty());
    // Set again, as the last part needs the maker to be audible.
    setSceneSoundMaker(&maker);
  }
  maker.audible = true;
  LogCapture log;
  EXPECT_FALSE(scene.sounds().deleteSound(4, "theme"));
  EXPECT_TRUE(log.has("Can't find scene sound [theme]: Sound Delete failed"));
}

TEST_F(SceneSoundsTest, DeleteAtRefusesAnIndexOutsideTheList) {
  Scene scene("game");
  ASSERT_NE(nullptr, scene.sounds().createSound(0, "bell", "bell", 0));
  LogCapture log;
  // Index 1 is one past the single sound. The name is right in both calls, yet it isn't used to
  // find the sound when the index is wrong.
  EXPECT_FALSE(scene.sounds().deleteSoundAt(0, 1, "bell"));
  EXPECT_FALSE(scene.sounds().deleteSoundAt(0, -1, "bell"));
  EXPECT_EQ(1, log.count("Can't delete NULL scene sound 1"));
  EXPECT_EQ(1, log.count("Can't delete NULL scene sound -1"));
  EXPECT_EQ(1u, scene.sounds().soundList(0).size());
  scene.release();
}

TEST_F(SceneSoundsTest, VolumesAreReappliedByPlayingSoundsUnlessKept) {
  Scene scene("game");
  auto* playing = static_cast<FakeSound*>(scene.sounds().createSound(0, "a", "a", 0));
  ASSERT_NE(nullptr, playing);
  ASSERT_NE(nullptr, scene.sounds().createSound(4, "b", "b", 0));
  playing->flags |= SceneSound::kPlaying;
  // With true the present volumes are kept: the call succeeds without touching even the playing
  // sound. With false "a" gets its volume again, and "b", which isn't playing, is passed over.
  EXPECT_TRUE(scene.sounds().reapplySoundVolumes(true));
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(scene.sounds().reapplySoundVolumes(false));
  EXPECT_EQ((std::vector<std::string>{"volume a"}), calls());
  playing->refuseVolume = true;
  // One sound that refuses its volume makes the whole call fail.
  EXPECT_FALSE(scene.sounds().reapplySoundVolumes(false));
  scene.release();
}

TEST_F(SceneSoundsTest, SoundsRestoreChannelByChannel) {
  Scene scene("game");
  ASSERT_NE(nullptr, scene.sounds().createSound(3, "c", "c", 0));
  ASSERT_NE(nullptr, scene.sounds().createSound(1, "b", "b", 0));
  ASSERT_NE(nullptr, scene.sounds().createSound(1, "a", "a", 0));
  TimeFrame frame;
  EXPECT_TRUE(scene.sounds().restoreSounds(frame));
  // The order goes by channel, then by creation within a channel: "b" and "a" of channel 1 come
  // before "c" of channel 3, though "c" was made first.
  EXPECT_EQ((std::vector<std::string>{"restore b", "restore a", "restore c"}), calls());
  scene.release();
}

TEST_F(SceneSoundsTest, TheScenePushesPopsAndReleasesItsSounds) {
  Scene scene("game");
  SceneSound* sound = scene.sounds().createSound(2, "wind", "wind", 0);
  ASSERT_NE(nullptr, sound);
  ASSERT_TRUE(scene.push());
  EXPECT_TRUE(sound->flags & SceneSound::kPushed);
  ASSERT_TRUE(scene.pop(false));
  EXPECT_FALSE(sound->flags & SceneSound::kPushed);
  // A sound already on the stack is left as it is.
  sound->flags |= SceneSound::kPushed;
  {
    LogCapture log;
    // A sound that is already pushed is reported but doesn't fail the scene's push.
    ASSERT_TRUE(scene.push());
    EXPECT_TRUE(log.has("Sound [wind] already allocated and on stack. The sound cannot be pushed"));
  }
  // Emptied so that the list compared below holds what the release alone does. The scene is
  // released while still pushed, and its sound is released and deleted all the same.
  calls().clear();
  scene.release();
  EXPECT_EQ((std::vector<std::string>{"release wind", "delete wind"}), calls());
  EXPECT_TRUE(scene.sounds().soundList(2).empty());
}

}  // namespace
