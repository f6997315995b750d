// The lip-sync player on a model of a scene: its registration with the
// track's entry, the voice on the scene's voice channel, sampling against
// the game time, stopping once track and voice are over, and its saved form
// against bytes written from the field table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/animation/lip_sync_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Registration with the track's entry happens in push() and ends in pop(); making a player leaves
// the count alone.
TEST_F(LipSyncPlayerTest, PushAndPopRegisterWithTheEntry) {
  LipSyncPlayer* p = player("hello");
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0u, p->flags);
  EXPECT_EQ(0.0, p->start);
  ASSERT_TRUE(p->push());
  EXPECT_EQ(1, entry("hello").referrerCount());
  LogCapture log;
  EXPECT_FALSE(p->push());
  EXPECT_TRUE(log.has("Can't push morph [npc] twice"));
  // The refused push must not count again, or the single pop below would leave one referrer
  // behind.
  EXPECT_EQ(1, entry("hello").referrerCount());
  EXPECT_TRUE(p->pop());
  EXPECT_EQ(0, entry("hello").referrerCount());
  EXPECT_EQ(0u, p->flags & LipSyncPlayer::kPushed);
  // Popping a player that is not pushed succeeds and changes nothing, so callers need not check
  // first.
  EXPECT_TRUE(p->pop());
}

TEST_F(LipSyncPlayerTest, AMissingTrackMakesNoPlayer) {
  LogCapture log;
  EXPECT_EQ(nullptr, player("nothing"));
  EXPECT_TRUE(log.contains("Resource file [nothing.lip] not found"));
  EXPECT_TRUE(log.contains("resource is invalid"));
  // On the model's side the failure shows as a length of 0 instead of a null player.
  EXPECT_EQ(0.0f, speaker->playVoice("nothing"));
  EXPECT_TRUE(log.has("Fail to create morph [nothing] for object [npc]"));
}

// Playing needs a pushed player that is not already playing. A voice of another length than the
// track only brings a warning; play() still succeeds.
TEST_F(LipSyncPlayerTest, PlayStartsTheVoiceAndWarnsOfDifferentLengths) {
  LipSyncPlayer* p = player("hello");
  LogCapture log;
  EXPECT_FALSE(p->play());
  EXPECT_TRUE(log.has("Can't play morph [npc]: push first"));
  ASSERT_TRUE(p->push());

  // The voice maker reads this length when play() creates the voice, so it has to be set first.
  // 4.05 s against the track's 4 s is close enough to pass without a warning, while the 3 s
  // further down are not.
  voices.voiceSeconds = 4.05;
  log.clear();
  ASSERT_TRUE(p->play());
  // The request reads channel, sound name, source: the voice goes on channel 1 under the model's
  // name plus ".morph", and the track's name is its source. The fixture's voice() looks for the
  // same channel and name.
  EXPECT_EQ(std::vector<std::string>{"1 npc.morph hello"}, voices.requests);
  ASSERT_NE(nullptr, voice());
  EXPECT_TRUE(voice()->flags & SceneSound::kPlaying);
  EXPECT_TRUE(p->playing());
  EXPECT_FALSE(log.contains("DIFFERENT durations"));
  EXPECT_FALSE(p->play());
  EXPECT_TRUE(log.has("Morph [npc] already played"));
  EXPECT_FLOAT_EQ(4.0f, p->duration());

  // The first voice has to go before the next length can be tried, because play() refuses a
  // playing player.
  ASSERT_TRUE(p->stopPlayback());
  EXPECT_EQ(nullptr, voice());
  voices.voiceSeconds = 3.0;
  log.clear();
  ASSERT_TRUE(p->play());
  EXPECT_TRUE(
      log.has("The [hello] Lip file (4.0 sec) and Voice file (3.0 sec) has DIFFERENT durations"));
}

// The two refusals have their own messages: one for a player not pushed, one for a player pushed
// but not playing.
TEST_F(LipSyncPlayerTest, StopNeedsAPushedPlayingPlayer) {
  LipSyncPlayer* p = player("hello");
  LogCapture log;
  EXPECT_FALSE(p->stopPlayback());
  EXPECT_TRUE(log.has("Can't stop morph [npc]: push and play first"));
  ASSERT_TRUE(p->push());
  EXPECT_FALSE(p->stopPlayback());
  EXPECT_TRUE(log.has("Can't stop morph [npc]: not played"));
  ASSERT_TRUE(p->play());
  SceneSound* sound = voice();
  ASSERT_NE(nullptr, sound);
  // The list also holds calls from before this point; clearing it leaves just those made by
  // stopPlayback().
  scene_fakes::calls().clear();
  EXPECT_TRUE(p->stopPlayback());
  EXPECT_FALSE(p->playing());
  EXPECT_EQ(nullptr, voice());
  // The order matters: the sound is stopped, then released, then deleted. The local pointer
  // dangles from here on, which is why the checks look the voice up by name.
  EXPECT_EQ((std::vector<std::string>{"stop npc.morph", "release npc.morph", "delete npc.morph"}),
            scene_fakes::calls());

  // Popping a playing player stops it first.
  ASSERT_TRUE(p->play());
  ASSERT_NE(nullptr, voice());
  EXPECT_TRUE(p->pop());
  EXPECT_FALSE(p->playing());
  EXPECT_EQ(nullptr, voice());
  EXPECT_EQ(0, entry("hello").referrerCount());
}

// The position is the time since the start, divided by the duration and multiplied by the key
// count. At 12.5 that is 2.5 / 4 * 4 = 2.5, halfway from key 2 to key 3; since key k weighs k, the
// expected weight equals the position. At 13.75 it is 3.75, but no key 4 exists to blend with, so
// key 3 is held.
TEST_F(LipSyncPlayerTest, SamplingFollowsTheGameTime) {
  LipSyncPlayer* p = player("hello");
  ASSERT_TRUE(p->push());
  ASSERT_TRUE(p->play());
  VisemeKey key;
  // The first sample anchors the start; 4 keys over 4 s.
  const struct {
    double now;
    float weight;
  } steps[] = {
      {10.0, 0.0f},   // key 0
      {11.0, 1.0f},   // a = 0.25: key 1 exactly
      {12.0, 2.0f},   // a = 0.5: key 2 exactly
      {12.5, 2.5f},   // halfway between keys 2 and 3
      {13.75, 3.0f},  // the last key is not passed
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.now);
    ASSERT_TRUE(p->sample(key, s.now));
    for (float w : key.weights) EXPECT_FLOAT_EQ(s.weight, w);
  }
  // Later samples measure from the anchored start and must not move it.
  EXPECT_DOUBLE_EQ(10.0, p->start);

  // The track is over before the voice: the face rests, the player plays on.
  key.weights[0] = 9.0f;
  // 4.5 s after the start, the 4 s track is over. The 9 put in above shows that the key is really
  // cleared and not just left as it was.
  ASSERT_TRUE(p->sample(key, 14.5));
  for (float w : key.weights) EXPECT_EQ(0.0f, w);
  EXPECT_TRUE(p->playing());
  ASSERT_NE(nullptr, voice());

  // Once the voice has stopped, the player stops and the voice goes.
  voice()->flags &= ~SceneSound::kPlaying;
  // The sample that ends the playback still returns true, so a caller learns of the end from
  // playing().
  ASSERT_TRUE(p->sample(key, 15.0));
  EXPECT_FALSE(p->playing());
  EXPECT_EQ(nullptr, voice());
}

TEST_F(LipSyncPlayerTest, ATrackWithoutKeysLeavesTheFaceAtRest) {
  LipSyncPlayer* p = player("silent");
  ASSERT_TRUE(p->push());
  ASSERT_TRUE(p->play());
  VisemeKey key;
  for (float& w : key.weights) w = 5.0f;
  // This anchors the start at 3.0, so the next sample at 3.5 lies in the middle of the 1 s track.
  // With no keys to blend, the weights must still be written as 0 over the 5s set above.
  ASSERT_TRUE(p->sample(key, 3.0));
  ASSERT_TRUE(p->sample(key, 3.5));
  for (float w : key.weights) EXPECT_EQ(0.0f, w);
}

// A new player's start is 0.0 too, so that value alone cannot tell an anchored start from a
// missing one. If it were taken as missing, the sample at 2.0 would anchor again and give key 0
// instead of key 2.
TEST_F(LipSyncPlayerTest, AStartAtGameTimeZeroIsKept) {
  LipSyncPlayer* p = player("hello");
  ASSERT_TRUE(p->push());
  ASSERT_TRUE(p->play());
  VisemeKey key;
  ASSERT_TRUE(p->sample(key, 0.0));
  ASSERT_TRUE(p->sample(key, 2.0));
  for (float w : key.weights) EXPECT_FLOAT_EQ(2.0f, w);
}

TEST_F(LipSyncPlayerTest, TheModelSamplesIntoItsVisemeKeyWhileTracking) {
  ASSERT_GT(speaker->playVoice("hello"), 3.9f);
  auto* p = dynamic_cast<LipSyncPlayer*>(speaker->morphPlayer());
  ASSERT_NE(nullptr, p);
  float* target = component(*speaker).boneTable().visemeKey;

  // Without tracking, a sample must neither write the weights nor mark the pose as changed. It
  // must not anchor the start either: anchored at 2 s, the last sample at 5 s would be 3 s in and
  // give key 3.
  speaker->flags &= ~ModelAnimationComponent::kModelTracking;
  p->sample(*speaker->animation(), step(2.0));
  EXPECT_EQ(0.0f, target[0]);
  EXPECT_FALSE(speaker->flags & ModelAnimationComponent::kModelPoseChanged);

  speaker->flags |= ModelAnimationComponent::kModelTracking;
  p->sample(*speaker->animation(), step(1.0));  // anchors at 3 s
  p->sample(*speaker->animation(), step(2.0));  // 2 s in: key 2
  for (int32_t v = 0; v < kVisemeCount; ++v) EXPECT_FLOAT_EQ(2.0f, target[v]);
  EXPECT_TRUE(speaker->flags & ModelAnimationComponent::kModelPoseChanged);
  EXPECT_TRUE(speaker->voicePlaying());
  // Stopping the voice through the model removes the player and its registration with the entry.
  speaker->stopVoice();
  EXPECT_EQ(nullptr, speaker->morphPlayer());
  EXPECT_EQ(0, entry("hello").referrerCount());
}

TEST_F(LipSyncPlayerTest, ASaveStoresMinusTheTimePlayedAndResumesThere) {
  LipSyncPlayer* p = player("hello");
  ASSERT_TRUE(p->push());
  ASSERT_TRUE(p->play());
  VisemeKey key;
  ASSERT_TRUE(p->sample(key, 20.0));
  MemoryStream saved;
  // The sum is the marker, the name's length byte, its five letters, the flags and the start: 22
  // bytes.
  ASSERT_EQ(4 + 1 + 5 + 4 + 8, LipSyncPlayer::save(saved, p, 22.5));
  MemoryStream expected;
  FieldWriter w(expected);
  // The start is stored relative to the moment of saving, 20.0 - 22.5 = -2.5, so it means the same
  // under whatever game time the save is loaded.
  w.u32(256)
      .u8(5)
      .bytes("hello", 5)
      .u32(LipSyncPlayer::kPushed | LipSyncPlayer::kPlaying)
      .f64(-2.5);
  EXPECT_EQ(bytesOf(expected), bytesOf(saved));

  saved.seekTo(0);
  std::unique_ptr<LipSyncPlayer> loaded;
  ASSERT_EQ(saved.size(), LipSyncPlayer::load(saved, *speaker, loaded));
  ASSERT_NE(nullptr, loaded);
  // The saved flags include kPushed, but loading drops it because the new player has not
  // registered with the entry yet.
  EXPECT_EQ(LipSyncPlayer::kPlaying, loaded->flags);
  EXPECT_EQ(-2.5, loaded->start);
  EXPECT_STREQ("hello", loaded->getName());
  ASSERT_TRUE(loaded->push());
  // The first sample after a load turns the negative start into a real one, 100 - 2.5 = 97.5, and
  // the track goes on 2.5 s in.
  ASSERT_TRUE(loaded->sample(key, 100.0));
  for (float w : key.weights) EXPECT_FLOAT_EQ(2.5f, w);
  EXPECT_DOUBLE_EQ(97.5, loaded->start);
  // The pushed player is handed to the fixture, whose TearDown destroys the players before it pops
  // the models.
  players.push_back(std::move(loaded));

  // A player not sampled yet keeps its time played.
  LipSyncPlayer* fresh = player("hello");
  MemoryStream second;
  ASSERT_GT(LipSyncPlayer::save(second, fresh, 50.0), 0);
  // The start is the last field, so the final eight bytes hold it.
  second.seekTo(second.size() - 8);
  double start = 0.0;
  FieldReader(second).f64(start);
  // An unsampled player has no anchor to subtract from. Storing 0 - 50 would make it resume far
  // past the end of the 4 s track, so a tiny negative time is saved instead.
  EXPECT_EQ(-0.0001, start);
}

TEST_F(LipSyncPlayerTest, AModelSavesItsPlayerAndGetsItBack) {
  setMorphPlayerLoader(&loadLipSyncPlayer);
  ASSERT_GT(speaker->playVoice("hello"), 0.0f);
  auto* p = dynamic_cast<LipSyncPlayer*>(speaker->morphPlayer());
  ASSERT_NE(nullptr, p);
  VisemeKey key;
  ASSERT_TRUE(p->sample(key, 30.0));
  // The model's save takes the current game time from here: 30.0 - 31.0 gives the start of -1.0
  // found after loading.
  time.total = 31.0;
  MemoryStream saved;
  ASSERT_GT(speaker->save(saved), 0);

  // The speaker comes back unpushed, as a loaded game makes it.
  ASSERT_TRUE(speaker->pop(false));
  // The old player is dropped, so the one found after the load can only come from the save.
  speaker->releaseMorph();
  saved.seekTo(0);
  ASSERT_EQ(saved.size(), speaker->load(saved));
  p = dynamic_cast<LipSyncPlayer*>(speaker->morphPlayer());
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(-1.0, p->start);
  EXPECT_EQ(LipSyncPlayer::kPlaying, p->flags);
  EXPECT_EQ(0, entry("hello").referrerCount());
  // Pushing the model pushes its loaded player as well, which is when the entry gains its
  // referrer.
  ASSERT_TRUE(speaker->push());
  EXPECT_EQ(1, entry("hello").referrerCount());
  ASSERT_TRUE(p->sample(key, 50.0));
  for (float w : key.weights) EXPECT_FLOAT_EQ(1.0f, w);
  setMorphPlayerLoader(nullptr);
}

// No player at all is saved as a marker on its own, and loading that succeeds with an empty
// result. Damaged forms give a negative result instead.
TEST_F(LipSyncPlayerTest, SavedFormsWithoutAPlayerOrUnsound) {
  MemoryStream none;
  ASSERT_EQ(4, LipSyncPlayer::save(none, nullptr, 1.0));
  MemoryStream expected;
  FieldWriter(expected).u32(2048);
  EXPECT_EQ(bytesOf(expected), bytesOf(none));
  none.seekTo(0);
  std::unique_ptr<LipSyncPlayer> loaded;
  EXPECT_EQ(4, LipSyncPlayer::load(none, *speaker, loaded));
  EXPECT_EQ(nullptr, loaded);

  // Writes a whole form with a chosen marker, name and start, so that each case spoils one thing.
  auto form = [](uint32_t marker, const char* name, double start) {
    MemoryStream s;
    FieldWriter w(s);
    w.u32(marker).text8(name).u32(2).f64(start);
    return bytesOf(s);
  };
  const struct {
    const char* name;
    std::string bytes;
    int32_t result;  // 0: the whole form
    const char* message;
  } cases[] = {
      {"unknown marker", form(7, "hello", -1.0), -1, "Morph save is invalid"},
      {"start not a number", form(256, "hello", std::nan("")), -1, "Morph save is invalid"},
      {"missing track", form(256, "gone", -1.0), 0, "resource is invalid"},
      {"cut short", form(256, "hello", -1.0).substr(0, 12), -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    MemoryStream in(c.bytes.data(), int32_t(c.bytes.size()));
    // Emptied for each case, so the null check below speaks of this load alone.
    loaded.reset();
    const int32_t result = LipSyncPlayer::load(in, *speaker, loaded);
    if (c.result == 0) {
      // A missing track is no damage to the form: it is consumed whole, and whatever follows it in
      // the stream can still be read.
      EXPECT_EQ(int32_t(c.bytes.size()), result);
    } else {
      // The -1 in the table stands for any negative result. The form cut to 12 bytes ends inside
      // the flags, which start at byte 10.
      EXPECT_LT(result, 0);
    }
    EXPECT_EQ(nullptr, loaded);
    if (c.message) {
      EXPECT_TRUE(log.contains(c.message));
    }
  }
}

}  // namespace
