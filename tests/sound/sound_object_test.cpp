// The sound object on the platform's DirectSound: the volume in DirectSound
// units and in the sink, the soft distance attenuation, auto-release, the
// update with the envelope stopped and running, the automatic mute, position
// changes, automatic names, push and pop, teleport and the stop event.
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "objects/world_effects.h"
#include "script/script_engine.h"
#include "script/script_sources.h"
#include "tests/objects/test_game_objects.h"
#include "sound/sound_volume_math.h"
#include "tests/sound/sound_object_fixture.h"

extern "C" {
#include <lua.h>
}

namespace {

using soundtest::SoundObjectFixture;

class SoundObjectTest : public SoundObjectFixture {};

TEST_F(SoundObjectTest, VolumeBecomesDirectSoundUnitsThroughTheChannelFactor) {
  struct Case {
    float channelVolume;
    float percent;
    int32_t expected;
  };
  const Case cases[] = {
      {0.6f, 100.0f, -736}, {1.0f, 30.0f, -1736}, {1.0f, 0.1f, -9965}, {1.0f, 0.05f, -10000},
      {0.25f, 40.0f, -3321},  // the factor and the percent multiply: 10 percent
      {0.5f, 200.0f, 0},      // exactly full volume
      {1.0f, 150.0f, -10000}, {0.5f, 250.0f, -10000},  // above full volume: silence
  };
  for (const Case& c : cases) {
    sound->volumes.channels[SOUND_CHANNEL_Effect].volume = c.channelVolume;
    auto s = make(SOUND_CHANNEL_Effect, "long3", "v");
    s->flags |= Sound::kNoAutoMute;
    ASSERT_TRUE(s->play(true, false));
    s->setVolumeLocked(c.percent);
    ASSERT_TRUE(s->reapplyVolume());
    EXPECT_EQ(c.expected, bufferVolume(*s)) << c.channelVolume << " x " << c.percent;
    EXPECT_EQ(0u, s->flags & Sound::kMuted);
    EXPECT_TRUE(s->stopSound(false));
  }
}

// A play gives the voice's buffer the sound's volume: a new buffer would
// play at full volume whatever the channel, and a duplicate of a static
// buffer would stay silent.
TEST_F(SoundObjectTest, APlayGivesItsBufferTheSoundsVolumeUnderTheChannel) {
  sound->volumes.channels[SOUND_CHANNEL_Effect].volume = 0.6f;
  auto first = make(SOUND_CHANNEL_Effect, "click", "first");
  auto second = make(SOUND_CHANNEL_Effect, "click", "second");
  first->script().setVolume(50.0f);  // no voice yet: kept for the play
  ASSERT_TRUE(first->play(true, false));
  ASSERT_TRUE(second->play(true, false));
  ASSERT_EQ(2, resource(SOUND_CHANNEL_Effect, "click").voiceCount());
  EXPECT_EQ(directSoundVolume(30.0f), bufferVolume(*first));
  EXPECT_EQ(-736, bufferVolume(*second));  // the duplicate: 100 percent of 0.6
  sound->volumes.master.factor = 0.0f;
  auto muted = make(SOUND_CHANNEL_Effect, "click", "muted");
  ASSERT_TRUE(muted->play(true, false));
  EXPECT_EQ(-10000, bufferVolume(*muted));
  for (Sound* s : {first.get(), second.get(), muted.get()}) EXPECT_TRUE(s->stopSound(false));
}

TEST_F(SoundObjectTest, SoftAttenuationKeepsNearSoundsFullAndFarOnesAtOnePercent) {
  struct Case {
    float distance;
    float percent;  // of 100, after attenuation
  };
  // The defaults: -ln((d + 2) / 102) clamped to [0.01, 1].
  const Case cases[] = {{0.0f, 100.0f},
                        {20.0f, 100.0f},
                        {35.0f, 100.0f},
                        {36.0f, 100.0f * -std::log(38.0f / 102.0f)},
                        {60.0f, 100.0f * -std::log(62.0f / 102.0f)},
                        {100.0f, 1.0f},
                        {250.0f, 1.0f}};
  sound->listenerPosition = Vector3(5.0f, 1.0f, -2.0f);
  for (const Case& c : cases) {
    auto s = make(SOUND_CHANNEL_Effect, "hum3d", "a", false, true);
    s->flags |= Sound::kNoAutoMute;
    s->setPosition(Vector3(5.0f, 1.0f + c.distance, -2.0f), true);
    ASSERT_TRUE(s->play(true, false));
    s->setVolumeLocked(50.0f);
    ASSERT_TRUE(s->setVolumeLocked(100.0f));
    EXPECT_NEAR(c.percent, s->volume(), 0.01f) << c.distance;
    EXPECT_EQ(directSoundVolume(s->volume()), bufferVolume(*s)) << c.distance;
    // Applied again, the request is attenuated once, not the result twice.
    ASSERT_TRUE(s->reapplyVolume());
    EXPECT_NEAR(c.percent, s->volume(), 0.01f) << c.distance;
    EXPECT_EQ(directSoundVolume(s->volume()), bufferVolume(*s)) << c.distance;
    EXPECT_TRUE(s->stopSound(false));
  }
  // The boundary: full volume up to about 35.5 units.
  EXPECT_FLOAT_EQ(1.0f, softAttenuationFactor(35.4f, sound->attenuation));
  EXPECT_LT(softAttenuationFactor(35.7f, sound->attenuation), 1.0f);
}

// The RMS level of the left channel over the last `frames` sink frames,
// and the tone's frequency from its rising zero crossings.
struct SoundObjectSinkMeasure {
  double rms = 0.0;
  double hertz = 0.0;
};

SoundObjectSinkMeasure soundObjectMeasureSink(uint32_t frames) {
  uint32_t total = 0;
  const int16_t* sink = platform::test::sinkSamples(&total);
  SoundObjectSinkMeasure m;
  if (total < frames || frames < 2) return m;
  const int16_t* left = sink + size_t(total - frames) * 2;
  double sum = 0.0;
  int rising = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    const double v = left[i * 2];
    sum += v * v;
    if (i > 0 && left[(i - 1) * 2] < 0 && left[i * 2] >= 0) ++rising;
  }
  m.rms = std::sqrt(sum / frames);
  m.hertz = rising * 44100.0 / frames;
  return m;
}

// The RMS of the mono source over the same number of frames from its start.
double soundObjectSourceRms(SoundResource& res, uint32_t frames) {
  const auto* pcm = reinterpret_cast<const int16_t*>(res.source().pcm());
  const uint32_t have = uint32_t(res.source().decoded() / 2);
  double sum = 0.0;
  const uint32_t n = frames < have ? frames : have;
  for (uint32_t i = 0; i < n; ++i) sum += double(pcm[i]) * pcm[i];
  return n ? std::sqrt(sum / n) : 0.0;
}

TEST_F(SoundObjectTest, ATone440IsInTheSinkAtFullGainAndAtThirtyPercentByItsDecibels) {
  const uint32_t window = 8820;  // 0.2 s, inside the 0.6 s tone
  SoundResource& res = resource(SOUND_CHANNEL_Effect, "hum3d");

  auto full = make(SOUND_CHANNEL_Effect, "hum3d", "full");
  full->flags |= Sound::kNoAutoMute;
  ASSERT_TRUE(full->play(true, false));
  EXPECT_EQ(0, bufferVolume(*full));
  double t = runThread(10.0, 0.4);
  const SoundObjectSinkMeasure loud = soundObjectMeasureSink(window);
  EXPECT_NEAR(440.0, loud.hertz, 10.0);
  const double reference = soundObjectSourceRms(res, window);
  ASSERT_GT(reference, 1000.0);
  EXPECT_NEAR(1.0, loud.rms / reference, 0.03);
  ASSERT_TRUE(full->stopSound(false));

  auto quiet = make(SOUND_CHANNEL_Effect, "hum3d", "quiet");
  quiet->flags |= Sound::kNoAutoMute;
  quiet->script().setVolume(30.0f);  // no voice yet: kept for the play
  ASSERT_TRUE(quiet->play(true, false));
  EXPECT_EQ(-1736, bufferVolume(*quiet));
  runThread(t, 0.4);
  const SoundObjectSinkMeasure soft = soundObjectMeasureSink(window);
  EXPECT_NEAR(440.0, soft.hertz, 10.0);
  EXPECT_NEAR(std::pow(10.0, -1736.0 / 2000.0), soft.rms / loud.rms, 0.005);
  ASSERT_TRUE(quiet->stopSound(false));
}

TEST_F(SoundObjectTest, AnArmedSoundRefusesToPlayAndGoesAtTheUpdateAfterItStops) {
  auto s = make(SOUND_CHANNEL_Effect, "click", "once");
  ASSERT_TRUE(s->push());
  ASSERT_TRUE(s->play(true, true));
  EXPECT_EQ(Sound::kAutoRelease | Sound::kAutoReleaseArmed,
            s->flags & (Sound::kAutoRelease | Sound::kAutoReleaseArmed));
  log.clear();
  EXPECT_FALSE(s->play(true, false));
  EXPECT_TRUE(log.has("Can't play sound [once]: This sound in AUTORELEASE mode"));
  // Playing, it is kept.
  EXPECT_TRUE(s->update(frameAt(10.0), 0));
  EXPECT_EQ(0u, s->flags & Sound::kReleased);
  ASSERT_TRUE(s->stopSound(false));
  EXPECT_TRUE(s->update(frameAt(10.05), 0));
  EXPECT_EQ(Sound::kReleased, s->flags & (Sound::kReleased | Sound::kAutoReleaseArmed));
  EXPECT_EQ(0u, s->flags & Sound::kPushed);
  EXPECT_TRUE(s->resource().instances().empty());
}

TEST_F(SoundObjectTest, AReleaseAskedForAfterThePlayWaitsForTheEnvelopeAndTheEnd) {
  auto s = make(SOUND_CHANNEL_Music, "theme", "late");
  s->scheduleFade(0.0f, 0.5f);
  s->flags |= Sound::kAutoRelease;
  // Its envelope has yet to start it: it is kept.
  EXPECT_TRUE(s->update(frameAt(10.0, 0.05), 0));
  EXPECT_EQ(0u, s->flags & (Sound::kReleased | Sound::kPlaying));
  double t = 10.0;
  for (int i = 0; i < 20 && !(s->flags & Sound::kPlaying); ++i) {
    t += 0.05;
    s->update(frameAt(t, 0.05), 0);
  }
  ASSERT_EQ(Sound::kPlaying, s->flags & Sound::kPlaying);
  s->fadeOut(0.2f);
  for (int i = 0; i < 20 && !(s->flags & Sound::kReleased); ++i) {
    t += 0.05;
    s->update(frameAt(t, 0.05), 0);
  }
  EXPECT_EQ(Sound::kReleased, s->flags & (Sound::kReleased | Sound::kPlaying));
  EXPECT_EQ(nullptr, s->voice());
}

TEST_F(SoundObjectTest, WithTheEnvelopeStoppedALoopStopsAtItsUpdateAndAOneOffPlaysOut) {
  auto loop = make(SOUND_CHANNEL_Effect, "click", "loop", true);
  auto once = make(SOUND_CHANNEL_Effect, "click", "once", false);
  ASSERT_TRUE(loop->play(true, false));
  ASSERT_TRUE(once->play(true, false));
  EXPECT_TRUE(loop->voice()->buffer().is(SoundBuffer::kLooping));

  EXPECT_TRUE(loop->update(frameAt(10.0), 0));
  EXPECT_TRUE(once->update(frameAt(10.0), 0));
  EXPECT_EQ(0u, loop->flags & Sound::kPlaying);
  EXPECT_EQ(nullptr, loop->voice());
  EXPECT_EQ(Sound::kPlaying, once->flags & Sound::kPlaying);

  // The 0.3 s sound ends on the thread; the next update stops the object.
  double t = 10.0;
  for (int i = 0; i < 20 && once->voice()->buffer().is(SoundBuffer::kPlaying); ++i) {
    t = runThread(t, 0.05);
  }
  EXPECT_FALSE(once->voice()->buffer().is(SoundBuffer::kPlaying));
  EXPECT_GT(t, 10.25);
  EXPECT_EQ(Sound::kPlaying, once->flags & Sound::kPlaying);
  EXPECT_TRUE(once->update(frameAt(t), 0));
  EXPECT_EQ(0u, once->flags & Sound::kPlaying);
}

TEST_F(SoundObjectTest, AmbientAndMusicStopWithTheirEnvelopeUnlessOneShot) {
  struct Case {
    int32_t channel;
    const char* file;
    bool oneShot;
    bool keepsPlaying;
  };
  const Case cases[] = {{SOUND_CHANNEL_Ambient, "wind", false, false},
                        {SOUND_CHANNEL_Music, "theme", false, false},
                        {SOUND_CHANNEL_Music, "theme", true, true},
                        {SOUND_CHANNEL_Voice, "hello", false, true}};
  for (const Case& c : cases) {
    auto s = make(c.channel, c.file, "s");
    if (c.oneShot) s->flags |= Sound::kOneShot;
    ASSERT_TRUE(s->play(true, false));
    EXPECT_TRUE(s->update(frameAt(10.0), 0));
    EXPECT_EQ(c.keepsPlaying, (s->flags & Sound::kPlaying) != 0) << c.file << c.oneShot;
    if (s->flags & Sound::kPlaying) {
      EXPECT_TRUE(s->stopSound(false));
    }
  }
}

TEST_F(SoundObjectTest, AZeroMasterMutesEvenWithoutAutomaticMuteAndRaisingItRestarts) {
  auto s = make(SOUND_CHANNEL_Effect, "long3", "m");
  s->flags |= Sound::kNoAutoMute;
  ASSERT_TRUE(s->play(true, false));
  double t = runThread(10.0, 0.3);
  uint32_t play = 0, write = 0;
  s->voice()->buffer().dsBuffer->GetCurrentPosition(&play, &write);
  EXPECT_GT(play, 0u);

  sound->volumes.master.factor = 0.0f;
  EXPECT_TRUE(s->reapplyVolume());
  EXPECT_EQ(Sound::kMuted | Sound::kPlaying, s->flags & (Sound::kMuted | Sound::kPlaying));
  EXPECT_EQ(nullptr, s->voice());
  // Muted, the volume changes without a voice, and a resume leaves it be.
  EXPECT_TRUE(s->setVolumeLocked(80.0f));
  EXPECT_EQ(nullptr, s->voice());
  EXPECT_TRUE(s->restore(frameAt(t)));
  EXPECT_EQ(nullptr, s->voice());
  EXPECT_EQ(Sound::kMuted, s->flags & Sound::kMuted);

  sound->volumes.master.factor = 1.0f;
  EXPECT_TRUE(s->reapplyVolume());
  EXPECT_EQ(Sound::kPlaying, s->flags & (Sound::kMuted | Sound::kPlaying));
  ASSERT_NE(nullptr, s->voice());
  EXPECT_TRUE(s->voice()->buffer().is(SoundBuffer::kPlaying));
  s->voice()->buffer().dsBuffer->GetCurrentPosition(&play, &write);
  EXPECT_EQ(0u, play) << "restarted from the beginning";
  EXPECT_EQ(directSoundVolume(80.0f), bufferVolume(*s));
  runThread(t, 0.1);
  EXPECT_TRUE(s->stopSound(false));
}

TEST_F(SoundObjectTest, TheSilentFloorMutesOnlyWithAutomaticMute) {
  // Below the floor and above full volume alike the sound is silent.
  for (float silent : {0.05f, 150.0f}) {
    for (bool noAutoMute : {false, true}) {
      SCOPED_TRACE(std::to_string(silent) + (noAutoMute ? " without automatic mute" : ""));
      auto s = make(SOUND_CHANNEL_Effect, "long3", "f");
      if (noAutoMute) s->flags |= Sound::kNoAutoMute;
      ASSERT_TRUE(s->play(true, false));
      EXPECT_TRUE(s->setVolumeLocked(silent));
      EXPECT_EQ(noAutoMute ? 0u : Sound::kMuted, s->flags & Sound::kMuted);
      EXPECT_EQ(noAutoMute, s->voice() != nullptr);
      if (s->voice()) {
        EXPECT_EQ(-10000, bufferVolume(*s));
      }
      // Back above the floor a muted sound plays again.
      EXPECT_TRUE(s->setVolumeLocked(30.0f));
      EXPECT_EQ(0u, s->flags & Sound::kMuted);
      ASSERT_NE(nullptr, s->voice());
      EXPECT_EQ(-1736, bufferVolume(*s));
      EXPECT_TRUE(s->stopSound(false));
    }
  }
}

TEST_F(SoundObjectTest, PositionMovesBelowATwentiethAreIgnoredUnlessAChangeIsPending) {
  auto s = make(SOUND_CHANNEL_Effect, "hum3d", "p", false, true);
  struct Step {
    float x;
    bool changed;
  };
  // From (0, 0, 0); a change stays pending until the buffer takes it.
  const Step before[] = {{0.04f, false}, {1.0f, true}, {1.01f, true}};
  for (const Step& step : before) {
    EXPECT_EQ(step.changed, s->setPosition(Vector3(step.x, 0.0f, 0.0f), false)) << step.x;
  }
  EXPECT_FLOAT_EQ(1.01f, s->params3d().vPosition.x);
  EXPECT_EQ(0u, s->flags & Sound::kPositionSet);
  EXPECT_TRUE(s->setPosition(Vector3(1.0f, 0.0f, 0.0f), true));
  EXPECT_EQ(Sound::kPositionSet, s->flags & Sound::kPositionSet);

  ASSERT_TRUE(s->play(true, false));  // applies the 3D parameters
  EXPECT_EQ(0u, s->flags & Sound::kPositionPending);
  const platform::DS3DBUFFER applied =
      platform::test::committed3DBuffer(s->voice()->buffer().dsBuffer);
  EXPECT_FLOAT_EQ(1.0f, applied.vPosition.x);
  // Placed against the listener: the position is a world position.
  EXPECT_EQ(platform::DS3DMODE_NORMAL, applied.dwMode);
  EXPECT_FALSE(s->setPosition(Vector3(1.04f, 0.0f, 0.0f), true));
  EXPECT_TRUE(s->setPosition(Vector3(1.0f, 0.06f, 0.0f), true));
  EXPECT_TRUE(s->stopSound(false));
}

TEST_F(SoundObjectTest, MinimumDistanceIsTheCurvesWhileSoftAttenuationIsOn) {
  auto soft = make(SOUND_CHANNEL_Effect, "hum3d", "s", false, true);
  EXPECT_FLOAT_EQ(1e9f, soft->params3d().flMinDistance);
  EXPECT_TRUE(soft->setMinDistance(5.0f, true));
  EXPECT_FLOAT_EQ(1e9f, soft->params3d().flMinDistance);
  EXPECT_EQ(0u, soft->flags & Sound::kMinDistanceSet);

  sound->attenuation.soft = false;
  auto hard = make(SOUND_CHANNEL_Effect, "hum3d", "h", false, true);
  EXPECT_FLOAT_EQ(1.0f, hard->params3d().flMinDistance);
  EXPECT_FALSE(hard->setMinDistance(1.4f, false));
  EXPECT_TRUE(hard->setMinDistance(5.0f, true));
  EXPECT_TRUE(hard->setMinDistance(5.2f, false));  // still pending
  EXPECT_FLOAT_EQ(5.2f, hard->params3d().flMinDistance);
  EXPECT_EQ(Sound::kMinDistanceSet | Sound::kMinDistancePending,
            hard->flags & (Sound::kMinDistanceSet | Sound::kMinDistancePending));
  sound->attenuation.soft = true;
}

TEST_F(SoundObjectTest, AutomaticNamesAreUniqueAmongLiveSoundsAndWrapAround) {
  setNextSoundIdentity(0xFFFFFFFEu);
  auto a = make(SOUND_CHANNEL_Effect, "click", nullptr);
  auto b = make(SOUND_CHANNEL_Music, "theme", nullptr);
  auto c = make(SOUND_CHANNEL_Effect, "click", nullptr);
  a->autoName();
  b->autoName();
  c->autoName();
  EXPECT_STREQ("AUTO-effect-FFFFFFFE", a->instanceName());
  EXPECT_STREQ("AUTO-music-FFFFFFFF", b->instanceName());
  EXPECT_STREQ("AUTO-effect-00000000", c->instanceName());
  // Identities still in use are passed over; a freed one is taken again.
  setNextSoundIdentity(0xFFFFFFFEu);
  b.reset();
  auto d = make(SOUND_CHANNEL_Effect, "click", nullptr);
  EXPECT_EQ(0xFFFFFFFFu, d->identity());
  auto e = make(SOUND_CHANNEL_Effect, "click", nullptr);
  EXPECT_EQ(1u, e->identity());
  // Scripts find the live ones by identity.
  EXPECT_EQ(e.get(), findLiveSound(1u));
  e.reset();
  EXPECT_EQ(nullptr, findLiveSound(1u));
}

TEST_F(SoundObjectTest, PushAndPopRefuseTheWrongStateAndCountInstances) {
  auto s = make(SOUND_CHANNEL_Effect, "click", "pp");
  SoundResource& res = s->resource();
  ASSERT_TRUE(s->push());
  EXPECT_EQ(1u, res.instances().size());
  EXPECT_FALSE(s->push());
  EXPECT_TRUE(log.has("Sound [pp] already registered: Cant push twice"));
  ASSERT_TRUE(s->play(true, false));
  EXPECT_TRUE(s->pop(false));  // disconnects first
  EXPECT_EQ(nullptr, s->voice());
  EXPECT_EQ(0u, s->flags & (Sound::kPushed | Sound::kVoiceAllocated));
  EXPECT_TRUE(res.instances().empty());
  EXPECT_FALSE(s->pop(false));
  EXPECT_TRUE(log.has("Sound [pp] not registered: Can't pop"));
}

TEST_F(SoundObjectTest, ReleaseReportsAConnectedVoiceAndLetsItGo) {
  auto s = make(SOUND_CHANNEL_Effect, "click", "rel");
  ASSERT_TRUE(s->push());
  ASSERT_TRUE(s->play(true, false));
  const int32_t voices = s->resource().voiceCount();
  EXPECT_TRUE(s->release());
  EXPECT_TRUE(
      log.has("Sound Release: The sound instance [rel] is allocated. Deallocate before releasing"));
  EXPECT_EQ(voices - 1, s->resource().voiceCount());
  EXPECT_TRUE(s->resource().instances().empty());
}

TEST_F(SoundObjectTest, StopAndMuteReportTheirStates) {
  auto s = make(SOUND_CHANNEL_Effect, "long3", "st");
  log.clear();
  EXPECT_FALSE(s->stopSound(true));
  EXPECT_TRUE(log.texts().empty()) << "no voice and not muted: no message";
  EXPECT_FALSE(s->setMute(false));
  EXPECT_TRUE(log.has("Sound [st] NOT muted"));
  EXPECT_FALSE(s->setMute(true));
  EXPECT_TRUE(log.has("The sound [st] is not allocated. Can't MUTE"));
  ASSERT_TRUE(s->connect(true));
  EXPECT_FALSE(s->connect(true));
  EXPECT_TRUE(log.has("Sound [st] already connected: Try to connect twice"));
  EXPECT_FALSE(s->setMute(true));
  EXPECT_TRUE(log.has("The sound [st] is not played. Can't MUTE"));
  EXPECT_FALSE(s->stopSound(false));
  EXPECT_TRUE(log.has("The sound [st] is not played. Can't stop"));
  ASSERT_TRUE(s->play(true, false));
  EXPECT_TRUE(s->setMute(true));
  EXPECT_FALSE(s->setMute(true));
  EXPECT_TRUE(log.has("Sound [st] already muted"));
  // A muted sound stops without a voice.
  EXPECT_TRUE(s->stopSound(false));
  EXPECT_EQ(0u, s->flags & (Sound::kPlaying | Sound::kMuted));
}

TEST_F(SoundObjectTest, ADisconnectedSoundPlaysWithoutThreeDimensionalPlacement) {
  auto s = make(SOUND_CHANNEL_Effect, "hum3d", "d3", false, true);
  ASSERT_TRUE(s->play(true, false));
  EXPECT_TRUE(s->voice()->buffer().is(SoundBuffer::k3D));
  ASSERT_TRUE(s->stopSound(false));
  EXPECT_EQ(0u, s->flags & Sound::k3D);
  EXPECT_EQ(Sound::kAttenuate, s->flags & Sound::kAttenuate);
  ASSERT_TRUE(s->play(true, false));
  EXPECT_FALSE(s->voice()->buffer().is(SoundBuffer::k3D));
  EXPECT_TRUE(s->stopSound(false));
}

// Point waypoints by name for the teleport.
class SoundObjectWaypoints : public WorldEffects {
 public:
  bool findPointWaypoint(const char* name, Matrix34& out) override {
    if (std::strcmp(name, "gate") != 0) return false;
    out = Matrix34(1.0f);
    out.t = Vector3(4.0f, 5.0f, 6.0f);
    return true;
  }
};

TEST_F(SoundObjectTest, TeleportTakesTheWaypointsPositionOrReportsIt) {
  SoundObjectWaypoints waypoints;
  setWorldEffects(&waypoints);
  auto s = make(SOUND_CHANNEL_Effect, "hum3d", "tp", false, true);
  EXPECT_FALSE(s->teleport("", 0.0f));
  EXPECT_TRUE(log.has("Fail teleport sound to empty destination: [tp]->NULL"));
  EXPECT_FALSE(s->teleport("cellar", 0.0f));
  EXPECT_TRUE(
      log.has("Required waypoint with name [cellar] to execute TELEPORT for Sound object [tp]"));
  EXPECT_TRUE(s->teleport("gate", 0.0f));
  EXPECT_FLOAT_EQ(5.0f, s->params3d().vPosition.y);
  EXPECT_EQ(Sound::kPositionSet | Sound::kPositionPending,
            s->flags & (Sound::kPositionSet | Sound::kPositionPending));
  setWorldEffects(nullptr);
}

TEST_F(SoundObjectTest, AnUnlinkedSoundCannotUpdateItsLinkButItsAnimationStepPasses) {
  auto s = make(SOUND_CHANNEL_Effect, "hum3d", "ln", false, true);
  EXPECT_FALSE(s->updateLink());
  EXPECT_TRUE(log.has("Can't update sound link [ln]: link not initialized"));
  log.clear();
  EXPECT_TRUE(s->animateStep(frameAt(10.0), 0));
  EXPECT_TRUE(log.texts().empty());
}

TEST_F(SoundObjectTest, ALinkedSoundFollowsItsShownTargetInItsAnimationStep) {
  RepositoryScope scope;
  TestObject target(GameObjectType_MODEL, "model", "carrier");
  target.hasPositions = true;
  target.world.t = Vector3(7.0f, 8.0f, 9.0f);
  auto s = make(SOUND_CHANNEL_Effect, "hum3d", "rider", false, true);
  ASSERT_TRUE(s->link().set(&target, Matrix34(1.0f), nullptr));

  // A hidden target places nothing (and is no failure).
  EXPECT_TRUE(s->animateStep(frameAt(10.0), 0));
  EXPECT_FLOAT_EQ(0.0f, s->params3d().vPosition.x);
  EXPECT_EQ(0u, s->flags & Sound::kPositionSet);
  target.displayed = true;
  EXPECT_TRUE(s->animateStep(frameAt(10.0), 0));
  EXPECT_FLOAT_EQ(7.0f, s->params3d().vPosition.x);
  EXPECT_FLOAT_EQ(9.0f, s->params3d().vPosition.z);
  EXPECT_EQ(Sound::kPositionSet | Sound::kPositionPending,
            s->flags & (Sound::kPositionSet | Sound::kPositionPending));
  // A released sound follows no more.
  target.world.t = Vector3(1.0f, 1.0f, 1.0f);
  s->flags |= Sound::kReleased;
  EXPECT_TRUE(s->animateStep(frameAt(10.0), 0));
  EXPECT_FLOAT_EQ(7.0f, s->params3d().vPosition.x);
  s->flags &= ~Sound::kReleased;
  EXPECT_TRUE(s->updateLink());
  EXPECT_FLOAT_EQ(1.0f, s->params3d().vPosition.x);
  // A target that cannot give its position ends the link.
  target.hasPositions = false;
  EXPECT_FALSE(s->updateLink());
  EXPECT_TRUE(s->link().target().isNull());
}

TEST_F(SoundObjectTest, AnEnvelopeStartsFadesAndStopsTheSound) {
  auto s = make(SOUND_CHANNEL_Effect, "long3", "env", true);
  s->scheduleFade(0.0f, 0.1f);
  EXPECT_TRUE(s->script().blend.running);
  // Before its start nothing plays.
  EXPECT_TRUE(s->update(frameAt(10.0, 0.05), 0));
  EXPECT_EQ(0u, s->flags & Sound::kPlaying);
  EXPECT_TRUE(s->update(frameAt(10.1, 0.1), 0));
  ASSERT_EQ(Sound::kPlaying, s->flags & Sound::kPlaying);
  ASSERT_NE(nullptr, s->voice());
  s->fadeOut(1.0f);
  EXPECT_TRUE(s->update(frameAt(10.6, 0.5), 0));
  EXPECT_NEAR(50.0f, s->volume(), 1.0f);
  EXPECT_EQ(directSoundVolume(s->volume()), bufferVolume(*s));
  EXPECT_TRUE(s->update(frameAt(11.2, 0.6), 0));
  EXPECT_FALSE(s->script().blend.running);
  EXPECT_EQ(0u, s->flags & Sound::kPlaying) << "a looping sound ends with its envelope";
}

// A sound its envelope starts takes the envelope's level at once, not the
// full volume for its first frame.
TEST_F(SoundObjectTest, ASoundStartedByItsEnvelopeStartsAtTheEnvelopesLevel) {
  auto s = make(SOUND_CHANNEL_Music, "theme", "fade");
  s->script().blend.setStart(0.0, 2.0);
  ASSERT_TRUE(s->script().blend.run());
  EXPECT_TRUE(s->update(frameAt(10.0, 0.5), 0));
  ASSERT_NE(nullptr, s->voice());
  const float level = s->script().blend.value;
  ASSERT_GT(level, 0.0f);
  ASSERT_LT(level, 0.5f);
  EXPECT_NEAR(level * 100.0f, s->volume(), 0.01f);
  EXPECT_EQ(directSoundVolume(level * 100.0f), bufferVolume(*s));
  EXPECT_TRUE(s->stopSound(false));
}

// Lua sources from memory for the stop event.
class SoundObjectScripts : public ScriptResourceReader {
 public:
  int count() override { return 1; }
  const char* nameAt(int index) override { return index == 0 ? "sound_events" : nullptr; }
  bool read(const char*, MemoryStream& target) override {
    static const char kSource[] =
        "stops = 0\n"
        "plays = 0\n"
        "function onSoundStop(s) stops = stops + 1 end\n"
        "function onSoundPlay(s) plays = plays + 1 end\n"
        "function onSoundFails(s) error('no') end\n";
    target.releaseBuffer();
    return target.write(kSource, int32_t(sizeof kSource - 1)) == int32_t(sizeof kSource - 1);
  }
};

// What the pusher saw of the sound's flags.
uint32_t g_soundObjectFlagsSeen = 0;
void soundObjectTestPush(lua_State* state, void* object) {
  g_soundObjectFlagsSeen = static_cast<Sound*>(object)->flags;
  lua_pushnil(state);
}

double soundObjectLuaNumber(lua_State* state, const char* name) {
  lua_getglobal(state, name);
  const double v = lua_tonumber(state, -1);
  lua_pop(state, 1);
  return v;
}

TEST_F(SoundObjectTest, StopWithTheEventFiresOnStopInsideItsOwnHandler) {
  SoundObjectScripts scripts;
  ScriptEngine engine;
  ScriptEngine* previous = g_scriptEngine;
  g_scriptEngine = &engine;
  engine.setResourceReader(&scripts);
  ASSERT_TRUE(engine.open());
  setSoundScriptPusher(soundObjectTestPush);

  auto s = make(SOUND_CHANNEL_Effect, "long3", "ev");
  const EventOwner owner{SoundScript::kTypeName, "ev"};
  ASSERT_TRUE(s->script().events.set(ON_STOP, "onSoundStop", owner));
  ASSERT_TRUE(s->script().events.set(ON_PLAY, "onSoundPlay", owner));
  for (bool withEvent : {true, false}) {
    g_soundObjectFlagsSeen = 0;
    const double before = soundObjectLuaNumber(engine.state(), "stops");
    ASSERT_TRUE(s->play(true, false));
    EXPECT_EQ(Sound::kInOwnHandler, g_soundObjectFlagsSeen & Sound::kInOwnHandler);
    g_soundObjectFlagsSeen = 0;
    ASSERT_TRUE(s->stopSound(withEvent));
    EXPECT_EQ(withEvent ? 1.0 : 0.0, soundObjectLuaNumber(engine.state(), "stops") - before);
    EXPECT_EQ(withEvent ? Sound::kInOwnHandler : 0u, g_soundObjectFlagsSeen & Sound::kInOwnHandler);
    EXPECT_EQ(0u, s->flags & Sound::kInOwnHandler);
  }
  EXPECT_EQ(2.0, soundObjectLuaNumber(engine.state(), "plays"));

  // The engine's stop of a sound that ended is with the event.
  ASSERT_TRUE(s->play(true, false));
  s->voice()->buffer().stop();
  EXPECT_TRUE(s->update(frameAt(10.0), 0));
  EXPECT_EQ(2.0, soundObjectLuaNumber(engine.state(), "stops"));

  // A failing handler is reported with the class's type name.
  ASSERT_TRUE(s->script().events.set(ON_STOP, "onSoundFails", owner));
  ASSERT_TRUE(s->play(true, false));
  log.clear();
  ASSERT_TRUE(s->stopSound(true));
  EXPECT_TRUE(log.has("Exception onSoundFails(SoundScript* [ev]): Unknown"));
  // Without a script object.
  EXPECT_FALSE(s->script().fireEvent(ON_STOP, nullptr));
  EXPECT_TRUE(log.has("Try to call NULL ptr event onSoundFails(SoundScript NULL)"));
  // Blocked events call nothing.
  engine.setDisabled(true);
  ASSERT_TRUE(s->script().events.set(ON_STOP, "onSoundStop", owner));
  EXPECT_TRUE(s->script().fireEvent(ON_STOP));
  EXPECT_EQ(2.0, soundObjectLuaNumber(engine.state(), "stops"));
  engine.setDisabled(false);

  setSoundScriptPusher(nullptr);
  s.reset();
  engine.close();
  engine.setResourceReader(nullptr);
  g_scriptEngine = previous;
}

}  // namespace
