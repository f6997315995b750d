// The options' script class: its getters and setters on the pending copy,
// the values it refuses with their messages, the custom keys and the
// constants.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/game_setup_fixture.h"

namespace {

// Each test gets a started application without a system mixer and drives the options through Lua
// text, then compares the script's answers with the pending record, the live device and the
// captured log. Setters write the pending record, so most checks need no "apply".
class GameSetupScriptTest : public GameSetupFixture {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests use the script state and the
  // device without checking the start themselves.
  void SetUp() override { ASSERT_TRUE(start()); }
};

// A 1-based choice: the setter takes 1..count and stores index - 1, the
// getter answers index; 0 and count + 1 are refused with the message.
struct ChoiceCase {
  const char* setter;
  const char* getter;
  // Also the highest index accepted: with 8, the script passes 1..8 and the field holds 0..7.
  int count;
  // A pointer to member, so that one loop can read a different field of the pending video record
  // for each row.
  int32_t VideoSettings::*field;
  const char* error;
};

// Script names and field names don't pair up by sound: setVAniso writes `texture`, while
// setGTexture writes `quality`. Go by the row when adding or renaming one.
const ChoiceCase kChoices[] = {
    {"setVAA", "VAA", 4, &VideoSettings::aa, "Invalid aa index"},
    {"setVAniso", "VAniso", 3, &VideoSettings::texture, "Invalid Aniso index"},
    {"setVFreq", "VFreq", 8, &VideoSettings::frequency, "Invalid vfreq index"},
    {"setGDetails", "GDetails", 3, &VideoSettings::details, "Invalid details index"},
    {"setGTexture", "GTexture", 3, &VideoSettings::quality, "Invalid texture quality index"},
    {"setGNMap", "GNMap", 3, &VideoSettings::nmap, "Invalid nmap quality index"},
    {"setGWater", "GWater", 3, &VideoSettings::water, "Invalid water quality index"},
};

// The names the custom section holds; the settings readers keep their own
// keys of the section there too.
std::vector<std::string> setupCustomKeyNames(const ConfigStore& config) {
  std::vector<std::string> names;
  // Without a custom section the list is empty, which still compares correctly in a
  // before-and-after check.
  if (const ConfigCategory* custom = config.findCategory("custom")) {
    for (const auto& variable : custom->variables()) names.push_back(variable->name());
  }
  return names;
}

}  // namespace

TEST_F(GameSetupScriptTest, ChoicesTakeOneBasedIndicesAndRefuseTheRest) {
  for (const ChoiceCase& c : kChoices) {
    SCOPED_TRACE(c.setter);
    const std::string set = std::string("setup:") + c.setter;
    const std::string get = std::string("setup:") + c.getter + "()";
    EXPECT_EQ("true", eval(set + "(" + std::to_string(c.count) + ")"));
    EXPECT_EQ(c.count - 1, setup().pending.video.*c.field);
    EXPECT_EQ(std::to_string(c.count), eval(get));
    // Puts the field at 0, a known value that the refusals below must leave alone.
    EXPECT_EQ("true", eval(set + "(1)"));
    // 0/0 is NaN in Lua and 1e300 fits no integer, so the setter has to refuse both before it
    // narrows the number to an index.
    for (const char* bad : {"0", "-1", "1e300", "0/0"}) {
      LogCapture log;
      EXPECT_EQ("false", eval(set + "(" + std::to_string(c.count + 1) + ")"));
      EXPECT_EQ("false", eval(set + "(" + bad + ")")) << bad;
      // The capture is new for each bad value; the two messages are one for count + 1 and one for
      // `bad`.
      EXPECT_EQ(2, log.count(c.error));
      EXPECT_EQ(0, setup().pending.video.*c.field);
    }
  }
  // The two maxima count differently: maxVFreq answers 8, the highest index its setter takes, but
  // maxGDetails answers 2 although setGDetails takes up to 3.
  EXPECT_EQ("8", eval("setup:maxVFreq()"));
  EXPECT_EQ("2", eval("setup:maxGDetails()"));
}

TEST_F(GameSetupScriptTest, AntiAliasingFourStoresThree) {
  LogCapture log;
  EXPECT_EQ("false", eval("setup:setVAA(0)"));
  EXPECT_EQ("false", eval("setup:setVAA(5)"));
  EXPECT_EQ(2, log.count("Invalid aa index"));
  EXPECT_EQ("true", eval("setup:setVAA(4)"));
  EXPECT_EQ(3, setup().pending.video.aa);
  // The applied copy is not touched until "apply".
  EXPECT_EQ(0, setup().applied.video.aa);
}

TEST_F(GameSetupScriptTest, GammaChangesTheLiveRampAtOnce) {
  // A reference into the live device, so the reads below see each change without an "apply".
  const auto& ramp = app.video->device.gammaRamp;
  EXPECT_EQ("true", eval("setup:setVGamma(80)"));
  // The percent is stored as its distance from 50 over 100: (80 - 50) / 100 = 0.3, and 50 gives
  // exactly 0.
  EXPECT_FLOAT_EQ(0.3f, setup().pending.video.gamma);
  EXPECT_NEAR(80.0, number("setup:VGamma()"), 1e-3);
  // A brighter ramp lifts the middle above the straight line.
  EXPECT_GT(ramp.red[128], 128 * 257);
  EXPECT_EQ("true", eval("setup:setVGamma(50)"));
  EXPECT_EQ(0.0f, setup().pending.video.gamma);
  EXPECT_EQ("50", eval("setup:VGamma()"));
  // At gamma 0 the ramp is the straight line i * 257, which spreads 0..255 over 0..65535: entry
  // 128 is 32896 and entry 255 is 65535.
  EXPECT_EQ(128 * 257, ramp.red[128]);
  EXPECT_EQ(255 * 257, ramp.blue[255]);
  EXPECT_EQ(0.0f, app.video->profiles[1].gamma);
}

TEST_F(GameSetupScriptTest, PercentsOfMouseAndCameraStayInRange) {
  const struct {
    const char* call;
    const char* result;
    // The value held after the call. The rows run in order on one record, so a refused call
    // repeats the value of the row before it.
    float mouse;
  } cases[] = {
      {"setup:setMouse(100)", "true", 100.0f},  {"setup:setMouse(100.5)", "false", 100.0f},
      {"setup:setMouse(-1)", "false", 100.0f},  {"setup:setMouse(0)", "true", 0.0f},
      {"setup:setMouse(0/0)", "false", 0.0f},   {"setup:setMouse(33.5)", "true", 33.5f},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(c.result, eval(c.call)) << c.call;
    // The std::string makes this a comparison of text; two plain char pointers would compare
    // addresses.
    EXPECT_EQ(c.result == std::string("false") ? 1 : 0, log.count("Invalid percent range"))
        << c.call;
    EXPECT_FLOAT_EQ(c.mouse, setup().pending.mouseSensitivity) << c.call;
  }
  EXPECT_EQ("33.5", eval("setup:mouse()"));
  LogCapture log;
  EXPECT_EQ("false", eval("setup:setCamera(101)"));
  EXPECT_TRUE(log.has("Invalid percent range"));
  EXPECT_EQ("true", eval("setup:setCamera(75)"));
  EXPECT_EQ("75", eval("setup:camera()"));
}

TEST_F(GameSetupScriptTest, VolumesAreStoredClampedAndReappliedOnRealChanges) {
  SoundSystem& sound = *app.sound;
  const struct {
    const char* call;
    float ambient;
    // Whether the call refreshes the sound system. Going from 0.4 to 0.403 is stored without a
    // refresh, and -5 clamps to the 0 already there, so nothing changes.
    bool reapplied;
  } steps[] = {
      {"setup:setVolume(3, 40)", 0.4f, true},
      {"setup:setVolume(3, 40.3)", 0.403f, false},
      {"setup:setVolume(3, 150)", 1.0f, true},
      {"setup:setVolume(3, -20)", 0.0f, true},
      {"setup:setVolume(3, -5)", 0.0f, false},
  };
  for (const auto& s : steps) {
    const int before = sound.volumeRefreshes;
    EXPECT_EQ("true", eval(s.call)) << s.call;
    EXPECT_FLOAT_EQ(s.ambient, setup().pending.sound.channels[SOUND_CHANNEL_AMBIENT].volume)
        << s.call;
    EXPECT_EQ(s.reapplied ? before + 1 : before, sound.volumeRefreshes) << s.call;
  }
  // The pending record is the one in effect.
  EXPECT_FLOAT_EQ(0.0f, sound.volumes.channels[SOUND_CHANNEL_AMBIENT].volume);
  // Channel 0 is the master. With no mixer present it lands in the options' own record; with one,
  // the same call moves the wave-out volume instead.
  EXPECT_EQ("true", eval("setup:setVolume(0, 55)"));
  EXPECT_FLOAT_EQ(0.55f, setup().pending.sound.master.volume);
  EXPECT_NEAR(55.0, number("setup:volume(0)"), 1e-4);
  EXPECT_EQ("true", eval("setup:setVolume(5, 20)"));
  EXPECT_NEAR(20.0, number("setup:volume(5)"), 1e-4);
  EXPECT_FLOAT_EQ(0.2f, setup().pending.sound.channels[SOUND_CHANNEL_MUSIC].volume);

  LogCapture log;
  EXPECT_EQ("false", eval("setup:setVolume(7, 10)"));
  EXPECT_TRUE(log.has("Invalid channel index [7], but range is 0..5"));
  EXPECT_EQ("false", eval("setup:setVolume(-1, 10)"));
  EXPECT_TRUE(log.has("Invalid channel index [-1], but range is 0..5"));
  // The getter answers a bad channel with 0 and a message of its own, so a script can't tell it
  // from a silent channel by the value.
  EXPECT_EQ("0", eval("setup:volume(9)"));
  EXPECT_TRUE(log.has("Invalid sound channel index 9"));
}

TEST_F(GameSetupScriptTest, ShadowsTakeOnlyTheThreeConstants) {
  EXPECT_EQ("0", eval("GameSetup.ShadowDisable"));
  EXPECT_EQ("1", eval("GameSetup.ShadowEnable"));
  EXPECT_EQ("2", eval("GameSetup.ShadowSoft"));
  // Leaves 2 in the field, so the refusals below show that the earlier choice survives.
  EXPECT_EQ("true", eval("setup:setGShadows(GameSetup.ShadowSoft)"));
  EXPECT_EQ("2", eval("setup:GShadows()"));
  for (const char* bad : {"3", "-1", "1e12"}) {
    LogCapture log;
    EXPECT_EQ("false", eval(std::string("setup:setGShadows(") + bad + ")"));
    EXPECT_TRUE(log.contains("Invalid shadows type")) << bad;
    EXPECT_EQ(2, setup().pending.video.shadows) << bad;
  }
  // The writer always finds a name for the stored kind.
  setup().pending.video.writeIni("video");
  EXPECT_EQ("soft", app.config->category("video").variable("shadows", 0).value());
}

TEST_F(GameSetupScriptTest, SwitchesMapToTheirVideoFields) {
  const struct {
    const char* set;
    const char* get;
    int32_t VideoSettings::*field;
    // Spelled out per row because true isn't always 1: Fullscreen stores 0 for true and 1 for
    // false, and VSync stores 2 and 1.
    int32_t whenTrue;
    int32_t whenFalse;
  } cases[] = {
      {"setVDepth", "VDepth", &VideoSettings::bits, 1, 0},
      {"setVDeph", "VDeph", &VideoSettings::bits, 1, 0},
      {"setGDepth", "GDepth", &VideoSettings::ppDepth, 1, 0},
      {"setGDeph", "GDeph", &VideoSettings::ppDepth, 1, 0},
      {"setFullscreen", "Fullscreen", &VideoSettings::windowMode, 0, 1},
      {"setVSync", "VSync", &VideoSettings::vSync, 2, 1},
      {"setGReflection", "GReflection", &VideoSettings::waterReflection, 1, 0},
      {"setGBloom", "GBloom", &VideoSettings::ppBloom, 1, 0},
  };
  for (const auto& c : cases) {
    // On comes before off, so each row ends at false and the next spelling of the same field
    // (VDepth, then VDeph) has to change it again.
    for (bool on : {true, false}) {
      const std::string flag = on ? "true" : "false";
      EXPECT_EQ("true", eval(std::string("setup:") + c.set + "(" + flag + ")")) << c.set;
      EXPECT_EQ(on ? c.whenTrue : c.whenFalse, setup().pending.video.*c.field) << c.set;
      EXPECT_EQ(flag, eval(std::string("setup:") + c.get + "()")) << c.get;
    }
  }
}

TEST_F(GameSetupScriptTest, GameOptionsAreStoredForTheScripts) {
  EXPECT_EQ("true", eval("setup:setInvertCamera(true)"));
  EXPECT_EQ("true", eval("setup:invertCamera()"));
  EXPECT_EQ("true", eval("setup:setSubtitles(false)"));
  EXPECT_EQ("false", eval("setup:subtitles()"));
  EXPECT_EQ("true", eval("setup:setCrosshair(3)"));
  EXPECT_EQ("3", eval("setup:crosshair()"));
  EXPECT_EQ("true", eval("setup:setCrosshairTransparency(7.9)"));
  // The setter drops the fraction, 7.9 to 7. The 2.75 written straight into the record below shows
  // that the getter drops it as well.
  EXPECT_EQ(7.0f, setup().pending.crosshairTransparency);
  setup().pending.crosshairTransparency = 2.75f;
  EXPECT_EQ("2", eval("setup:crosshairTransparency()"));
  EXPECT_EQ("GameSetup", eval("setup:classof()"));
}

TEST_F(GameSetupScriptTest, ResolutionsComeFromTheModeList) {
  const int count = int(app.video->device.modes.size());
  // Fatal, because the code below reads modes[0].
  ASSERT_GT(count, 1);
  EXPECT_EQ(std::to_string(count), eval("setup:VResCount()"));
  LogCapture log;
  const std::string& first = app.video->device.modes[0].label;
  EXPECT_EQ(first, eval("setup:VResName(1)"));
  EXPECT_TRUE(log.has("resolution 1 = " + first));
  // An index outside 1..count gives this text, not nil or a Lua error.
  EXPECT_EQ("INVALID_INDEX", eval("setup:VResName(0)"));
  EXPECT_EQ("INVALID_INDEX", eval("setup:VResName(" + std::to_string(count + 1) + ")"));
  EXPECT_EQ("true", eval("setup:setVResIndex(1)"));
  // The choice is kept as a width and height; index 1 stands for modes[0].
  EXPECT_EQ(app.video->device.modes[0].width, setup().pending.video.resWidth);
  EXPECT_EQ(app.video->device.modes[0].height, setup().pending.video.resHeight);
  EXPECT_EQ("1", eval("setup:VResIndex()"));
  EXPECT_EQ("false", eval("setup:setVResIndex(" + std::to_string(count + 1) + ")"));
  EXPECT_TRUE(log.has("Invalid resolution index: Can't set this device resolution"));
  EXPECT_EQ(app.video->device.modes[0].width, setup().pending.video.resWidth);
}

TEST_F(GameSetupScriptTest, CustomKeysAndTheFullscreenKey) {
  EXPECT_EQ("true", eval("setup:set('fullscreen', 'TRUE')"));
  // Only the exact text 'true' selects fullscreen (0). 'TRUE' gives windowed (1), yet the custom
  // key keeps the text as it was passed.
  EXPECT_EQ(1, setup().pending.video.windowMode);
  EXPECT_EQ("TRUE", eval("setup:get('fullscreen', 'none')"));
  EXPECT_EQ("true", eval("setup:set('fullscreen', 'true')"));
  EXPECT_EQ(0, setup().pending.video.windowMode);
  EXPECT_EQ("true", eval("setup:set('difficulty', 'hard')"));
  EXPECT_EQ("hard", eval("setup:get('difficulty', 'easy')"));
  EXPECT_EQ("easy", eval("setup:get('missing', 'easy')"));
  // Setting other custom keys leaves the window mode alone.
  EXPECT_EQ(0, setup().pending.video.windowMode);
}

TEST_F(GameSetupScriptTest, KeysTheOptionsFileCannotHoldAreRefused) {
  // Each entry is a Lua literal with its own quotes. The doubled backslash lets Lua, not C++, turn
  // \r and \n into the control characters.
  const char* const keys[] = {"''", "'a=b'", "'[x'", "'x]'", "'a\"b'", "'a\\rb'",
                              "'a\\nb'", "';x'", "' x'", "'x '"};
  // Taken after the start-up, since the section may already hold the settings readers' keys; the
  // test can't simply expect it to be empty.
  const std::vector<std::string> before = setupCustomKeyNames(*app.config);
  for (const char* key : keys) {
    LogCapture log;
    EXPECT_EQ("false", eval(std::string("setup:set(") + key + ", 'v')")) << key;
    EXPECT_TRUE(log.contains("Invalid setup key [")) << key;
  }
  // Nothing reached the section, so nothing can reach the file.
  EXPECT_EQ(before, setupCustomKeyNames(*app.config));
}
