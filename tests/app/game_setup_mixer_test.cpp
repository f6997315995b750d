// The options with the system mixer present: the script's master volume is
// the wave-out volume, and the options' own master stays 1 whatever
// "setup.ini" says and whatever the options write back.
#include <string>

#include "tests/app/game_setup_fixture.h"

namespace {

class GameSetupMixerTest : public GameSetupFixture {
 protected:
  GameSetupMixerTest() : GameSetupFixture(true) {}
};

TEST_F(GameSetupMixerTest, TheScriptsMasterIsTheWaveOutVolume) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(app.sound->hasSystemVolume());
  EXPECT_NEAR(100.0, number("setup:volume(0)"), 1e-4);
  const struct {
    const char* call;
    uint32_t line;  // the wave-out volume afterwards, 0..65535
    double percent;
  } cases[] = {
      {"setup:setVolume(0, 50)", 32767, 50.0},
      {"setup:setVolume(0, 55)", 36044, 55.0},
      {"setup:setVolume(0, 150)", 65535, 100.0},
      {"setup:setVolume(0, -20)", 0, 0.0},
      {"setup:setVolume(0, 0.5)", 327, 0.5},
  };
  for (const auto& c : cases) {
    const int refreshes = app.sound->volumeRefreshes;
    EXPECT_EQ("true", eval(c.call)) << c.call;
    EXPECT_EQ(c.line, platform::test::mixerLineVolume(0)) << c.call;
    EXPECT_EQ(c.line, platform::test::mixerLineVolume(1)) << c.call;
    // One step of the control is 1/655.35 percent.
    EXPECT_NEAR(c.percent, number("setup:volume(0)"), 0.002) << c.call;
    EXPECT_NEAR(c.percent / 100.0, app.sound->getSystemVolume(), 0.00002) << c.call;
    // The options' own master is left at 1 and nothing is applied again.
    EXPECT_FLOAT_EQ(1.0f, setup().pending.sound.master.volume) << c.call;
    EXPECT_FLOAT_EQ(1.0f, app.sound->volumes.master.volume) << c.call;
    EXPECT_EQ(refreshes, app.sound->volumeRefreshes) << c.call;
  }
  // Another program's change shows at once.
  platform::test::setMixerLineVolume(13107, 65535);
  EXPECT_NEAR(20.0, number("setup:volume(0)"), 1e-3);
  app.sound->setSystemVolume(0.75f);
  EXPECT_EQ(49151u, platform::test::mixerLineVolume(0));
  // The channels stay the options' own.
  EXPECT_EQ("true", eval("setup:setVolume(5, 20)"));
  EXPECT_FLOAT_EQ(0.2f, setup().pending.sound.channels[SOUND_CHANNEL_MUSIC].volume);
  EXPECT_EQ(49151u, platform::test::mixerLineVolume(0));
}

TEST_F(GameSetupMixerTest, TheFilesMasterReadsAndIsWrittenAsOne) {
  writeSetupIni("[sound]\r\nmaster = 0.3\r\nmusic = 0.25\r\n");
  ASSERT_TRUE(start());
  ASSERT_TRUE(app.sound->hasSystemVolume());
  EXPECT_FLOAT_EQ(1.0f, setup().applied.sound.master.volume);
  EXPECT_FLOAT_EQ(1.0f, setup().pending.sound.master.volume);
  EXPECT_FLOAT_EQ(1.0f, app.sound->volumes.master.volume);
  // The channels of the file are read as ever.
  EXPECT_FLOAT_EQ(0.25f, app.sound->volumes.channels[SOUND_CHANNEL_MUSIC].volume);

  // A master that got into the record some other way is not written.
  setup().pending.sound.master.volume = 0.4f;
  EXPECT_EQ("true", eval("setup:apply()"));
  const std::string file = setupIni();
  EXPECT_EQ("1.00", settingOf(file, "sound", "master")) << file;
  EXPECT_EQ("0.25", settingOf(file, "sound", "music")) << file;
  // The file read back at the next load keeps it at 1.
  ASSERT_TRUE(setup().load(1));
  EXPECT_FLOAT_EQ(1.0f, setup().applied.sound.master.volume);
}

TEST_F(GameSetupMixerTest, TheDefaultSoundGroupLeavesTheWaveOutVolume) {
  ASSERT_TRUE(start());
  setup().pending.sound.master.volume = 0.4f;
  EXPECT_EQ("true", eval("setup:setVolume(0, 30)"));
  EXPECT_EQ("", lua("setup:default_sound()"));
  EXPECT_FLOAT_EQ(1.0f, setup().pending.sound.master.volume);
  // The wave-out volume is the system's: the reset leaves it.
  EXPECT_EQ(19660u, platform::test::mixerLineVolume(0));
}

}  // namespace
