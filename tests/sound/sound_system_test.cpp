// The sound system against the platform's DirectSound: the device, its
// capability checks and cooperative levels, the primary format, the
// listener following the scene camera, the global sound lists, the volumes
// and the decoding thread on the fake clock.
#include "sound/sound_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/config_store.h"
#include "core/crash_report.h"
#include "platform/clock.h"
#include "platform/dsound/dsound.h"
#include "platform/mixer/mixer.h"
#include "sound/sound_packages.h"
#include "render/video_services.h"
#include "tests/render/video_fixture.h"
#include "tests/support/test_support.h"
#include "objects/intersection_frustum.h"
#include "world/scene.h"
#include "world/scene_services.h"

using namespace platform;

namespace {

class SoundSystemTest : public ::testing::Test {
 protected:
  SoundSystemTest() {
    platform::test::resetDirectSound();
    platform::test::resetMixer();
    platform::test::installFakeClock(100.0);
    config.loadDefaults();
    savedConfig = g_config;
    g_config = &config;
    readSoundConfig();
    readSoundDistances();
    // DirectSound's cooperative level wants the main window.
    window.createWindow();
    savedWindow = videoServices().window;
    videoServices().window = &window;
  }
  ~SoundSystemTest() override {
    videoServices().window = savedWindow;
    g_config = savedConfig;
    soundConfig() = SoundConfig();
    platform::test::removeFakeClock();
    platform::test::resetDirectSound();
    platform::test::resetMixer();
  }

  void setKey(const std::string& section, const std::string& key, const std::string& value) {
    config.parseText({"[" + section + "]", key + " = " + value}, true, false);
    readSoundConfig();
  }

  // The messages of the log from `first` on, in order, that `wanted` names.
  std::vector<std::string> messagesAmong(const std::vector<std::string>& wanted) const {
    std::vector<std::string> out;
    for (const std::string& text : log.texts()) {
      for (const std::string& w : wanted) {
        if (text == w) out.push_back(text);
      }
    }
    return out;
  }

  ConfigStore config;
  ConfigStore* savedConfig = nullptr;
  TestWindowForVideo window;
  VideoWindowService* savedWindow = nullptr;
  LogCapture log;
};

TEST_F(SoundSystemTest, ADisabledDeviceLeavesTheSystemSilentWithoutAThread) {
  setKey("sound", "disable_sound_device", "yes");
  SoundSystem sound;
  EXPECT_FALSE(sound.start());
  EXPECT_TRUE(log.has("Can't create DirectSound8 interface: [DSERR_NODRIVER]"));
  EXPECT_FALSE(sound.threadRunning());
  EXPECT_EQ(nullptr, sound.device());
  EXPECT_EQ(0, platform::test::liveDirectSoundObjects());
  EXPECT_TRUE(sound.shutdown());
}

TEST_F(SoundSystemTest, AGoodStartMakesTheDeviceListenerAndThreadOnce) {
  SoundSystem sound;
  ASSERT_TRUE(sound.start());
  EXPECT_NE(nullptr, sound.device());
  EXPECT_NE(nullptr, sound.listener());
  EXPECT_TRUE(sound.threadRunning());
  EXPECT_EQ(THREAD_PRIORITY_HIGHEST, GetThreadPriority(sound.thread()));
  EXPECT_EQ(DSSCL_EXCLUSIVE, platform::test::directSoundCooperativeLevel());
  const WAVEFORMATEX format = platform::test::primaryFormat();
  EXPECT_EQ(44100u, format.nSamplesPerSec);
  EXPECT_EQ(2u, format.nChannels);
  EXPECT_EQ(16u, format.wBitsPerSample);
  EXPECT_EQ(4u, format.nBlockAlign);
  EXPECT_EQ(176400u, format.nAvgBytesPerSec);
  EXPECT_EQ(44100u, sound.primaryFormat().nSamplesPerSec);
  // The listener starts with its own parameters.
  EXPECT_FLOAT_EQ(0.2f, platform::test::committedListener().flRolloffFactor);
  const std::vector<std::string> lines = log.texts();
  EXPECT_TRUE(log.has(std::string(100, '-')));
  EXPECT_TRUE(log.has("Initialize sound:"));
  EXPECT_TRUE(log.has("Sound: Use S/W sound"));
  EXPECT_TRUE(log.contains("Total HW 3d buffers: 0"));
  EXPECT_TRUE(log.has("Set sound primary buffer quality to 44100Hz/16Bit/2Ch"));

  EXPECT_FALSE(sound.start());
  EXPECT_TRUE(log.has("Sound device already initialized"));
  EXPECT_TRUE(sound.shutdown());
  EXPECT_EQ(nullptr, sound.device());
  // The thread outlives the shutdown; the destructor ends it.
  EXPECT_TRUE(sound.threadRunning());
}

TEST_F(SoundSystemTest, CapabilityChecksLogInTheirOrderAndMonoFollowsAMissingStereo) {
  DSCAPS caps;
  caps.dwSize = kDsCapsSize;
  caps.dwFlags = DSCAPS_EMULDRIVER;
  caps.dwMaxSecondarySampleRate = 48000;
  platform::test::setDirectSoundCaps(caps);
  SoundSystem sound;
  ASSERT_TRUE(sound.start());
  const std::vector<std::string> expected = {
      "Sound: The device does not have a DirectSound driver installed, so it is being emulated "
      "through the waveform-audio functions. Performance degradation should be expected",
      "Sound: Device not support primary mono buffer",
      "Sound: Device not support primary stereo buffer",
      "Sound: Device not support secondary mono buffer",
      "Sound: Device not support secondary stereo buffer",
      "Sound: Device not support secondary 16 bit buffer",
      "Sound: Device not support primary 16 bit buffer",
  };
  EXPECT_EQ(expected, messagesAmong(expected));
  EXPECT_EQ(1u, sound.channelCount());
  EXPECT_TRUE(log.has("Set sound primary buffer quality to 44100Hz/16Bit/1Ch"));
  sound.shutdown();
}

TEST_F(SoundSystemTest, ADeviceTooSlowForTheFormatDisablesSound) {
  DSCAPS caps;
  caps.dwSize = kDsCapsSize;
  caps.dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT |
                 DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY16BIT;
  caps.dwMaxSecondarySampleRate = 22050;
  platform::test::setDirectSoundCaps(caps);
  SoundSystem sound;
  EXPECT_FALSE(sound.start());
  EXPECT_TRUE(
      log.has("Sound: Default sound frequency not supported: 44100 (max=22050). Disable sound"));
  EXPECT_FALSE(sound.threadRunning());
  sound.shutdown();
  // Capabilities that cannot be read end the same way.
  platform::test::resetDirectSound();
  platform::test::setDirectSoundCapsFailure(true);
  SoundSystem unread;
  EXPECT_FALSE(unread.start());
  EXPECT_TRUE(log.has("Sound: can't get current device CAPS"));
  EXPECT_TRUE(log.has("Sound: Default sound frequency not supported: 44100 (max=0). Disable sound"));
  unread.shutdown();
}

TEST_F(SoundSystemTest, RefusedCooperativeLevelsWalkTheLadder) {
  const struct {
    std::vector<uint32_t> refused;
    bool started;
    uint32_t level;
    std::vector<std::string> messages;
  } cases[] = {
      {{}, true, DSSCL_EXCLUSIVE, {}},
      // The normal level may not set the primary format: the start fails
      // after the level was taken.
      {{DSSCL_EXCLUSIVE},
       false,
       DSSCL_NORMAL,
       {"Can't set DirectSound8 device cooperative level",
        "Can't set DirectSound8 device EXCLUSIVE cooperative level"}},
      {{DSSCL_EXCLUSIVE, DSSCL_NORMAL},
       true,
       DSSCL_PRIORITY,
       {"Can't set DirectSound8 device cooperative level",
        "Can't set DirectSound8 device EXCLUSIVE cooperative level",
        "Can't set DirectSound8 device NORMAL cooperative level"}},
      {{DSSCL_EXCLUSIVE, DSSCL_NORMAL, DSSCL_PRIORITY},
       false,
       0,
       {"Can't set DirectSound8 device cooperative level",
        "Can't set DirectSound8 device EXCLUSIVE cooperative level",
        "Can't set DirectSound8 device NORMAL cooperative level",
        "Can't set DirectSound8 device NORMAL cooperative level"}},
  };
  const std::vector<std::string> all = {
      "Can't set DirectSound8 device cooperative level",
      "Can't set DirectSound8 device EXCLUSIVE cooperative level",
      "Can't set DirectSound8 device NORMAL cooperative level"};
  for (const auto& c : cases) {
    platform::test::resetDirectSound();
    for (uint32_t level : c.refused) platform::test::refuseCooperativeLevel(level, true);
    log.clear();
    SoundSystem sound;
    EXPECT_EQ(c.started, sound.start()) << c.refused.size();
    EXPECT_EQ(c.messages, messagesAmong(all)) << c.refused.size();
    if (c.level != 0) {
      EXPECT_EQ(c.level, platform::test::directSoundCooperativeLevel());
    }
    sound.shutdown();
  }
}

// A camera that stands where the test puts it.
class PlacedCamera : public SceneCameraView {
 public:
  const Matrix34& transform() const override { return pose; }
  float actionRange() const override { return 1.0f; }
  const Intersection& frustum() const override { return view; }
  int32_t placementKind() const override { return 10; }
  bool assignedToScreen() const override { return false; }
  Matrix34 pose{1.0f};
  IntersectionFrustum view;
};

TEST_F(SoundSystemTest, TheListenerFollowsTheSceneCameraOnlyWithAScene) {
  SoundSystem sound;
  ASSERT_TRUE(sound.start());
  const int commits = platform::test::listenerCommits();
  sound.update(TimeFrame(), 1);
  EXPECT_EQ(commits, platform::test::listenerCommits());  // no scene: nothing committed

  Scene scene("listening");
  PlacedCamera camera;
  camera.pose.axes.row[0] = Vector3(0.0f, 0.0f, -1.0f);
  camera.pose.axes.row[1] = Vector3(0.0f, 1.0f, 0.0f);
  camera.pose.axes.row[2] = Vector3(1.0f, 0.0f, 0.0f);
  camera.pose.t = Vector3(3.0f, 4.0f, 5.0f);
  scene.setCamera(&camera);
  sound.setScene(&scene);
  sound.update(TimeFrame(), 1);
  EXPECT_EQ(commits + 1, platform::test::listenerCommits());
  const DS3DLISTENER l = platform::test::committedListener();
  EXPECT_FLOAT_EQ(3.0f, l.vPosition.x);
  EXPECT_FLOAT_EQ(4.0f, l.vPosition.y);
  EXPECT_FLOAT_EQ(5.0f, l.vPosition.z);
  EXPECT_FLOAT_EQ(-1.0f, l.vOrientFront.x);  // minus the z row
  EXPECT_FLOAT_EQ(-1.0f, l.vOrientTop.y);    // minus the y row
  EXPECT_FLOAT_EQ(0.2f, l.flRolloffFactor);
  EXPECT_FLOAT_EQ(3.0f, sound.listenerPosition.x);
  sound.setScene(nullptr);
  scene.setCamera(nullptr);
  sound.shutdown();
}

// A global sound that records what was asked of it.
class RecordingSound : public SceneSound {
 public:
  RecordingSound(const char* name, std::vector<std::string>* trail)
      : SceneSound("recording"), m_name(name), m_trail(trail) {}
  ~RecordingSound() override { m_trail->push_back("deleted " + m_name); }
  const char* instanceName() const override { return m_name.c_str(); }
  ObjectHandle ownerHandle() const override { return ObjectHandle(); }
  bool push() override { return true; }
  bool pop(bool) override { return true; }
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }
  bool validate() override { return true; }
  bool updateStep(const TimeFrame&, uint32_t stagger) override {
    m_trail->push_back("update " + m_name + " " + std::to_string(stagger));
    if (onUpdate) onUpdate();
    return true;
  }
  bool animateStep(const TimeFrame&, uint32_t) override {
    m_trail->push_back("animate " + m_name);
    return true;
  }
  bool beginFrame(const TimeFrame&, uint32_t) override { return true; }
  bool prepareRender(const TimeFrame&, uint32_t) override { return true; }
  bool refreshLighting() override { return true; }
  bool release() override {
    m_trail->push_back("release " + m_name);
    return true;
  }
  bool play(bool, bool) override {
    flags |= kPlaying;
    return true;
  }
  void stop(bool fireEvent) override {
    flags &= ~kPlaying;
    m_trail->push_back("stop " + m_name + (fireEvent ? " event" : ""));
  }
  bool reapplyVolume() override {
    m_trail->push_back("volume " + m_name);
    return refuses == 0;
  }
  bool restore(const TimeFrame&) override { return true; }
  int refuses = 0;
  // Run inside the update (a handler of the sound).
  std::function<void()> onUpdate;

 private:
  std::string m_name;
  std::vector<std::string>* m_trail;
};

TEST_F(SoundSystemTest, ReleasedGlobalSoundsGoAtTheEndOfTheFrame) {
  SoundSystem sound;
  std::vector<std::string> trail;
  auto* first = new RecordingSound("first", &trail);
  auto* second = new RecordingSound("second", &trail);
  auto* kept = new RecordingSound("kept", &trail);
  ASSERT_TRUE(sound.addGlobalSound(SOUND_CHANNEL_Music, first));
  ASSERT_TRUE(sound.addGlobalSound(SOUND_CHANNEL_Music, second));
  ASSERT_TRUE(sound.addGlobalSound(SOUND_CHANNEL_Music, kept));
  first->flags |= SceneSound::kReleased;
  second->flags |= SceneSound::kReleased | SceneSound::kPlaying;
  sound.update(TimeFrame(), 1);
  EXPECT_EQ(1, sound.globalSoundCount(SOUND_CHANNEL_Music));
  EXPECT_EQ(kept, sound.findGlobalSound(SOUND_CHANNEL_Music, "kept"));
  const std::vector<std::string> expected = {
      "animate first",  "update first 2", "animate second",  "update second 2",
      "animate kept",   "update kept 2",  "release first",   "deleted first",
      "stop second event", "release second", "deleted second"};
  EXPECT_EQ(expected, trail);
  // Without the flag's low bit the sounds update with 0.
  trail.clear();
  sound.update(TimeFrame(), 0);
  EXPECT_EQ((std::vector<std::string>{"animate kept", "update kept 0"}), trail);
  sound.releaseAll();
}

TEST_F(SoundSystemTest, AnUpdateThatDeletesAnotherGlobalSoundKeepsTheWalkWhole) {
  SoundSystem sound;
  std::vector<std::string> trail;
  auto* killer = new RecordingSound("killer", &trail);
  sound.addGlobalSound(SOUND_CHANNEL_Effect, killer);
  for (const char* name : {"a", "b", "c"}) {
    sound.addGlobalSound(SOUND_CHANNEL_Effect, new RecordingSound(name, &trail));
  }
  killer->onUpdate = [&] {
    killer->onUpdate = nullptr;
    sound.deleteGlobalSoundsByName(SOUND_CHANNEL_Effect, "b", true);
  };
  sound.update(TimeFrame(), 0);
  EXPECT_EQ(3, sound.globalSoundCount(SOUND_CHANNEL_Effect));
  EXPECT_EQ(-1, sound.findGlobalSoundIndex(SOUND_CHANNEL_Effect, "b"));
  // Every sound still listed ran once, the deleted one never.
  for (const char* name : {"killer", "a", "c"}) {
    EXPECT_EQ(1, std::count(trail.begin(), trail.end(), std::string("update ") + name + " 0"))
        << name;
  }
  EXPECT_EQ(0, std::count(trail.begin(), trail.end(), std::string("update b 0")));
  sound.releaseAll();
}

TEST_F(SoundSystemTest, DeletingGlobalSoundsByNameAndItsRefusals) {
  SoundSystem sound;
  std::vector<std::string> trail;
  auto* busy = new RecordingSound("busy", &trail);
  busy->flags |= SceneSound::kInOwnHandler;
  sound.addGlobalSound(SOUND_CHANNEL_Effect, busy);
  sound.addGlobalSound(SOUND_CHANNEL_Effect, new RecordingSound("twin", &trail));
  sound.addGlobalSound(SOUND_CHANNEL_Effect, new RecordingSound("twin", &trail));
  EXPECT_FALSE(sound.deleteGlobalSoundsByName(SOUND_CHANNEL_Effect, "busy", true));
  EXPECT_TRUE(log.has("Global Sound [busy] try to delete self from our event handler"));
  EXPECT_TRUE(sound.deleteGlobalSoundsByName(SOUND_CHANNEL_Effect, "twin", true));
  EXPECT_EQ(-1, sound.findGlobalSoundIndex(SOUND_CHANNEL_Effect, "twin"));
  EXPECT_TRUE(sound.deleteGlobalSoundsByName(SOUND_CHANNEL_Effect, "nobody", false));
  EXPECT_FALSE(sound.deleteGlobalSoundsByName(SOUND_CHANNEL_Effect, "nobody", true));
  EXPECT_TRUE(log.has("Can't find global sound [nobody]: Sound Delete failed"));
  EXPECT_FALSE(sound.deleteGlobalSound(SOUND_CHANNEL_Effect, -1, "gone"));
  EXPECT_TRUE(log.has("Can't find global sound [gone]: Sound Delete failed"));
  // A sound of that name already there is refused.
  EXPECT_EQ(nullptr, sound.createGlobalSound(SOUND_CHANNEL_Effect, "busy", "alias", 0, nullptr));
  EXPECT_TRUE(log.has("Global sound [busy] already exist"));
  busy->flags &= ~SceneSound::kInOwnHandler;
  sound.releaseAll();
  EXPECT_EQ(0, sound.globalSoundCount(SOUND_CHANNEL_Effect));
}

TEST_F(SoundSystemTest, RefreshingVolumesReachesEverySoundAndReportsARefusal) {
  SoundSystem sound;
  std::vector<std::string> trail;
  auto* a = new RecordingSound("a", &trail);
  auto* b = new RecordingSound("b", &trail);
  sound.addGlobalSound(SOUND_CHANNEL_Effect, a);
  sound.addGlobalSound(SOUND_CHANNEL_Voice, b);
  EXPECT_TRUE(sound.refreshAllVolumes());
  b->refuses = 1;
  EXPECT_FALSE(sound.refreshAllVolumes());
  EXPECT_EQ((std::vector<std::string>{"volume a", "volume b", "volume a", "volume b"}), trail);
  // The channel factor multiplies the four volumes.
  sound.volumes.master = SoundChannelVolume{0.5f, 0.8f};
  sound.volumes.channels[SOUND_CHANNEL_Voice] = SoundChannelVolume{0.5f, 0.5f};
  EXPECT_FLOAT_EQ(0.1f, sound.channelFactor(SOUND_CHANNEL_Voice));
  sound.releaseAll();
}

TEST_F(SoundSystemTest, TheSoundKeysAreReadWithTheirDefaults) {
  SoundSystem sound;
  SoundSystem* saved = g_sound;
  g_sound = &sound;
  setKey("sound", "atten_max_sound_distance", "40");
  setKey("sound", "use_soft_3d_attenuation", "no");
  EXPECT_FLOAT_EQ(40.0f, sound.attenuation.maxDistance);
  EXPECT_FALSE(sound.attenuation.soft);
  EXPECT_FLOAT_EQ(-2.0f, sound.attenuation.minDistance);
  // The built-in configuration's period.
  EXPECT_EQ(50, soundConfig().threadPeriod);
  setKey("sound", "max3d_voice_distance", "12");
  readSoundDistances();
  EXPECT_FLOAT_EQ(12.0f, soundConfig().max3dVoiceDistance);
  g_sound = saved;
}

TEST(SoundNamesTest, ErrorAndChannelNames) {
  EXPECT_STREQ("DSERR_NODRIVER", directSoundErrorName(DSERR_NODRIVER));
  EXPECT_STREQ("DSERR_BUFFERTOOSMALL", directSoundErrorName(DSERR_BUFFERTOOSMALL));
  EXPECT_STREQ("Unknown DSound Error", directSoundErrorName(DSERR_BUFFERLOST));
  EXPECT_STREQ("ambient_loop", soundChannelName(SOUND_CHANNEL_AmbientLoop));
  EXPECT_STREQ("count", soundChannelName(5));
  EXPECT_STREQ("master", soundChannelName(SOUND_CHANNEL_Master));
}

// -- the decoding thread --

// Waits (in real time) until the condition holds; false after two seconds.
template <typename Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

TEST_F(SoundSystemTest, ThePeriodSetsTheNumberOfCyclesOnTheClock) {
  for (const int period : {25, 50}) {
    setKey("sound", "sound_thread_update_period", std::to_string(period));
    SoundSystem sound;
    ASSERT_TRUE(sound.start());
    ASSERT_TRUE(eventually([&] { return sound.decodingCycles() >= 1; }));
    int64_t before = 0;
    QueryPerformanceCounter(&before);
    int64_t frequency = 0;
    QueryPerformanceFrequency(&frequency);
    const int64_t cycles = sound.decodingCycles();
    platform::test::advanceFakeClock(1.0);
    const int64_t expected = cycles + 1000 / period;
    EXPECT_TRUE(eventually([&] { return sound.decodingCycles() >= expected; })) << period;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(expected, sound.decodingCycles()) << period;
    // The thread's waits never move the fake time: only the test's second.
    int64_t after = 0;
    QueryPerformanceCounter(&after);
    EXPECT_EQ(before + frequency, after) << period;
    EXPECT_EQ(sound.decodingCycles(), sound.packages().updates()) << period;
    sound.shutdown();
  }
  EXPECT_EQ(0, platform::test::liveThreadCount());
}

TEST_F(SoundSystemTest, WithoutAMasterVolumeNothingIsDecoded) {
  SoundSystem sound;
  sound.volumes.master = SoundChannelVolume{0.0f, 0.8f};
  ASSERT_TRUE(sound.start());
  ASSERT_TRUE(eventually([&] { return sound.decodingCycles() >= 1; }));
  platform::test::advanceFakeClock(0.1);
  ASSERT_TRUE(eventually([&] { return sound.decodingCycles() >= 3; }));
  EXPECT_EQ(0, sound.packages().updates());
  // The other factor at 0 is silent too; both above 0 decode.
  sound.spinEnter();
  sound.volumes.master = SoundChannelVolume{1.0f, 0.0f};
  sound.leave();
  const int64_t cycles = sound.decodingCycles();
  platform::test::advanceFakeClock(0.1);
  ASSERT_TRUE(eventually([&] { return sound.decodingCycles() >= cycles + 2; }));
  EXPECT_EQ(0, sound.packages().updates());
  sound.spinEnter();
  sound.volumes.master = SoundChannelVolume{1.0f, 0.5f};
  sound.leave();
  platform::test::advanceFakeClock(0.1);
  EXPECT_TRUE(eventually([&] { return sound.packages().updates() >= 2; }));
  sound.shutdown();
}

TEST_F(SoundSystemTest, TheThreadWorksOnTheWorldClockTheFramePublished) {
  SoundSystem sound;
  ASSERT_TRUE(sound.start());
  TimeFrame frame;
  frame.real().total = 42.5;
  frame.game().total = 7.0;
  sound.update(frame, 1);
  EXPECT_DOUBLE_EQ(42.5, sound.publishedFrame().real().total);
  // A cycle run now (as the thread runs it) decodes on that clock.
  EXPECT_TRUE(sound.runDecodingCycle());
  EXPECT_DOUBLE_EQ(42.5, sound.packages().lastWorldTime());
  sound.shutdown();
}

TEST_F(SoundSystemTest, ACycleWaitsWhileTheMainThreadHoldsTheLock) {
  SoundSystem sound;
  ASSERT_TRUE(sound.start());
  ASSERT_TRUE(eventually([&] { return sound.decodingCycles() >= 1; }));
  sound.soundSection().enter();
  const int64_t held = sound.decodingCycles();
  platform::test::advanceFakeClock(0.5);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(held, sound.decodingCycles());
  sound.soundSection().leave();
  EXPECT_TRUE(eventually([&] { return sound.decodingCycles() > held; }));
  sound.shutdown();
}

struct ThrowOnce {
  std::atomic<int> calls{0};
  static void observe(void* user) {
    auto* self = static_cast<ThrowOnce*>(user);
    if (self->calls++ == 0) throw std::runtime_error("broken cycle");
  }
};

TEST_F(SoundSystemTest, AThrowingCycleIsReportedAndTheNextOneRuns) {
  ::test::resetCrashReport();
  SoundSystem sound;
  ThrowOnce thrower;
  sound.packages().setUpdateObserver(&ThrowOnce::observe, &thrower);
  ASSERT_TRUE(sound.start());
  ASSERT_TRUE(eventually([&] { return thrower.calls.load() >= 1; }));
  platform::test::advanceFakeClock(0.1);
  EXPECT_TRUE(eventually([&] { return thrower.calls.load() >= 2; }));
  // The lock was left by the failed cycle: the main thread takes it.
  EXPECT_TRUE(eventually([&] {
    if (!sound.soundSection().tryEnter()) return false;
    sound.soundSection().leave();
    return true;
  }));
  sound.shutdown();
  sound.packages().setUpdateObserver(nullptr, nullptr);
  EXPECT_TRUE(crashReportWritten());
  EXPECT_TRUE(log.contains("decoding sound buffers"));
  ::test::resetCrashReport();
}

TEST_F(SoundSystemTest, TheDestructorStopsAndJoinsTheThread) {
  {
    SoundSystem sound;
    ASSERT_TRUE(sound.start());
    ASSERT_EQ(1, platform::test::liveThreadCount());
    sound.shutdown();
    EXPECT_EQ(1, platform::test::liveThreadCount());
  }
  EXPECT_EQ(0, platform::test::liveThreadCount());
  EXPECT_EQ(0, platform::test::liveDirectSoundObjects());
}

}  // namespace
