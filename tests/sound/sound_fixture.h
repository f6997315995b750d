// A sound system with its platform device on the fake clock (no decoding
// thread: the tests run the thread's cycle themselves), a file database
// over packages of encoded Ogg files in every channel group, the script
// host and a game core for the aliases. Each test lists its files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/debug_switches.h"
#include "core/game_time.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "platform/clock.h"
#include "platform/dsound/dsound.h"
#include "sound/sound_packages.h"
#include "sound/sound_system.h"
#include "tests/files/package_fixture.h"
#include "tests/sound/ogg_test_files.h"
#include "tests/support/package_roots.h"
#include "tests/support/test_support.h"

namespace soundtest {

// The default files: effects, voices, ambient and music at 44.1 kHz.
inline const std::vector<FixtureSection>& defaultSoundSections() {
  static const std::vector<FixtureSection> sections = {
      {".ogg@effect",
       {{"click", oggtest::encodeSine(44100, 2, 0.3)},
        {"shot12", oggtest::encodeSine(44100, 2, 1.2)},
        {"hum3d", oggtest::encodeSine(44100, 1, 0.6)},
        {"step_1", oggtest::encodeSine(44100, 2, 0.2)},
        {"step_2", oggtest::encodeSine(44100, 2, 0.25)},
        {"long3", oggtest::encodeSine(44100, 2, 3.0)},
        {"door_shared", oggtest::encodeSine(44100, 2, 0.4)},
        {"door_cellar", oggtest::encodeSine(44100, 2, 0.5)}}},
      {".ogg@voice", {{"hello", oggtest::encodeSine(44100, 2, 1.2)}}},
      {".ogg@ambient", {{"wind", oggtest::encodeSine(44100, 2, 2.0)}}},
      {".ogg@music", {{"theme", oggtest::encodeSine(44100, 2, 2.0)}}},
  };
  return sections;
}

class SoundFixture : public ::testing::Test {
 protected:
  // The sections of the one package "sound.dat"; a test overrides it.
  virtual std::vector<FixtureSection> soundSections() const { return defaultSoundSections(); }

  void SetUp() override {
    savedPaths = g_paths;
    savedDatabase = g_fileDatabase;
    savedSound = g_sound;
    savedGain = platform::soundSinkLineGain();
    g_paths = &paths;
    setPackageRoots(paths, root.engine());
    platform::test::resetDirectSound();
    platform::test::installFakeClock(10.0);
    platform::setSoundSinkLineGain(1.0f);
    liveBefore = platform::test::liveDirectSoundObjects();
    sound = std::make_unique<SoundSystem>();
    sound->createDevice(platform::DSSCL_PRIORITY);  // no window: the level fails, the device stays
    ASSERT_NE(nullptr, sound->device());
    g_sound = sound.get();
    soundConfig().threadPeriod = 50;
    install(soundSections());
    log.clear();
  }

  // Puts the sections into "sound.dat" and opens a new file database over
  // it.
  void install(const std::vector<FixtureSection>& sections) {
    root.writeFile("sound.dat", makePackageFile("sound.dat", sections));
    database = std::make_unique<FileDatabase>();
    ASSERT_TRUE(database->init(false));
    g_fileDatabase = database.get();
  }
  // The same with the files as effects.
  void install(const std::vector<FixtureFile>& effects) { install({{".ogg@effect", effects}}); }

  void TearDown() override {
    setDebugSwitches(0);
    g_sound = sound.get();
    sound->shutdown();
    sound.reset();
    EXPECT_EQ(liveBefore, platform::test::liveDirectSoundObjects());
    g_sound = savedSound;
    g_fileDatabase = savedDatabase;
    database.reset();
    g_paths = savedPaths;
    soundConfig() = SoundConfig();
    platform::test::removeFakeClock();
    platform::test::resetDirectSound();
    platform::setSoundSinkLineGain(savedGain);
  }

  SoundPackages& packages() { return sound->packages(); }

  // A frame whose world clock (and the others) stands at `seconds`.
  static TimeFrame frameAt(double seconds, double delta = 0.05) {
    TimeFrame frame;
    for (TimeFrameClock& clock : frame.clocks) {
      clock.total = seconds;
      clock.delta = delta;
    }
    return frame;
  }

  // Runs the thread's cycle every period for `seconds` from world time
  // `start`, moving the fake clock and mixing the device as it goes; the
  // world time reached.
  double runThread(double start, double seconds, double period = 0.05) {
    double t = start;
    const double end = start + seconds - 1e-9;
    while (t < end) {
      platform::test::advanceFakeClock(period);
      t += period;
      platform::test::mixDirectSound();
      sound->spinEnter();
      packages().update(frameAt(t, period));
      sound->leave();
    }
    return t;
  }

  PathTable paths;
  PathTable* savedPaths = nullptr;
  FileDatabase* savedDatabase = nullptr;
  SoundSystem* savedSound = nullptr;
  float savedGain = 1.0f;
  TempDir root;
  std::unique_ptr<SoundSystem> sound;
  std::unique_ptr<FileDatabase> database;
  int liveBefore = 0;
  LogCapture log;
};

}  // namespace soundtest
