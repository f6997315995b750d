// Applying the options: which video changes need a new device, the group
// resets, the options file that "apply" writes and the configuration pass
// that follows, the sensitivities in the input, the options read at start,
// and the ALT+ENTER switch.
#include <string>
#include <vector>

#include "input/input_system.h"
#include "input/input_actions.h"
#include "input/input_virtual_buttons.h"
#include "tests/app/game_setup_fixture.h"

namespace {

// Checks how the game's options travel between scripts, the options file and the live systems.
// Script setters change a pending copy; apply() makes it the applied copy, writes the options
// file, reruns the configuration pass and brings the values into video, sound and input, while
// cancel() goes back to the applied copy. A video change that the running device cannot take
// leaves the device lost, and the next updateState() makes it anew. Tests that need an options
// file write it before start(), because it is read there.
class GameSetupApplyTest : public GameSetupFixture {};

}  // namespace

TEST_F(GameSetupApplyTest, OnlyDisplayAndQualityChangesRecreateTheDevice) {
  ASSERT_TRUE(start());
  const struct {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers and the table can
    // stay constant.
    void (*change)(VideoSettings&);
    uint32_t flags;  // the change flags of the video check
  } cases[] = {
      {"details 1 to 2", [](VideoSettings& v) { v.details = 2; }, 0},
      {"details 1 to 0", [](VideoSettings& v) { v.details = 0; }, 3},
      {"frequency only", [](VideoSettings& v) { v.frequency = 5; }, 0},
      {"texture filter only", [](VideoSettings& v) { v.texture = 2; }, 0},
      {"gamma only", [](VideoSettings& v) { v.gamma = 0.25f; }, 0},
      {"anti-aliasing", [](VideoSettings& v) { v.aa = 1; }, 3},
      {"window mode", [](VideoSettings& v) { v.windowMode = 1; }, 3},
      {"resolution", [](VideoSettings& v) { v.resWidth = 800; }, 3},
      {"water quality", [](VideoSettings& v) { v.water = 1; }, 2},
      {"bloom", [](VideoSettings& v) { v.ppBloom = 1; }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case applies its change for real, so the next must start again from a known point:
    // details 1, no flags, a ready device. The pending copy is taken after these values are set,
    // which leaves the case's own change as the only difference.
    setup().applied.video = app.video->profile();
    setup().applied.video.details = 1;
    setup().applied.changeFlags = 0;
    setup().pending = setup().applied;
    app.video->state = DEVICE_READY;
    c.change(setup().pending.video);
    // Flags of 0 mean that the device stays: apply() returns true and the device remains ready.
    // With 2 or 3 it returns false and the device is lost, so false does not mean that the options
    // were refused.
    const bool keeps = c.flags == 0;
    EXPECT_EQ(keeps, setup().apply());
    EXPECT_EQ(keeps ? DEVICE_READY : DEVICE_LOST, app.video->state);
    // The applied copy took the pending one whole, its flags included.
    EXPECT_EQ(c.flags, setup().applied.changeFlags);
  }
}

TEST_F(GameSetupApplyTest, ALostStateMakesTheNewDeviceOnTheNextStep) {
  ASSERT_TRUE(start());
  // Scripts count the anti-aliasing choices from 1 and the settings from 0, so 2 here is stored as
  // 1, the value found in the profile at the end.
  EXPECT_EQ("true", eval("setup:setVAA(2)"));
  EXPECT_EQ("false", eval("setup:apply()"));
  EXPECT_EQ(DEVICE_LOST, app.video->state);
  // apply() only marked the device as lost; this step makes the new one and brings it back to
  // ready.
  EXPECT_TRUE(app.video->device.updateState());
  EXPECT_EQ(DEVICE_READY, app.video->state);
  // The options file held the new choice when the device reloaded it.
  EXPECT_EQ(1, app.video->profile().aa);
}

TEST_F(GameSetupApplyTest, DefaultGameResetsBindingsAndVolumesButKeepsTheWindowMode) {
  ASSERT_TRUE(start());
  InputVirtualButton& buttons = app.input->buttons();
  // A copy and not a reference, so it keeps the original binding when the entry is cleared on the
  // next line.
  const InputVirtualButtonValue forward = buttons.entries[BTN_FORWARD];
  buttons.entries[BTN_FORWARD].action0 = INPUT_NONE;
  app.video->profile().windowMode = 1;
  EXPECT_EQ("true", eval("setup:setVolume(1, 5)"));
  EXPECT_EQ("true", eval("setup:setVolume(4, 5)"));
  EXPECT_EQ("true", eval("setup:setFullscreen(true)"));
  // The factor is set next to the volume of the same channel to show that the reset replaces the
  // volumes and leaves the factors alone.
  setup().pending.sound.channels[SOUND_CHANNEL_AMBIENT_LOOP].factor = 0.25f;
  EXPECT_EQ("true", eval("setup:setMouse(10)"));

  EXPECT_EQ("", lua("setup:default_game()"));
  EXPECT_EQ(forward.action0, buttons.entries[BTN_FORWARD].action0);
  const SoundVolumeSettings& s = setup().pending.sound;
  // The built-in configuration's def_volume_* values.
  EXPECT_FLOAT_EQ(0.6f, s.channels[SOUND_CHANNEL_EFFECT].volume);
  EXPECT_FLOAT_EQ(1.0f, s.channels[SOUND_CHANNEL_VOICE].volume);
  EXPECT_FLOAT_EQ(0.5f, s.channels[SOUND_CHANNEL_AMBIENT].volume);
  EXPECT_FLOAT_EQ(0.5f, s.channels[SOUND_CHANNEL_AMBIENT_LOOP].volume);
  EXPECT_FLOAT_EQ(0.5f, s.channels[SOUND_CHANNEL_MUSIC].volume);
  EXPECT_FLOAT_EQ(1.0f, s.master.volume);
  EXPECT_FLOAT_EQ(0.25f, s.channels[SOUND_CHANNEL_AMBIENT_LOOP].factor);
  // The reset covers the mouse as well: the 10 set above goes back to the default of 50.
  EXPECT_FLOAT_EQ(50.0f, setup().pending.mouseSensitivity);
  // The value is that of the current video profile, 1 for a window, even though the script had
  // asked for full screen just before the reset.
  EXPECT_EQ(1, setup().pending.video.windowMode);
}

// Three groups are changed first and then reset one at a time. After each reset the test looks at
// a group whose turn has not come, to see that its change is still there.
TEST_F(GameSetupApplyTest, DefaultKeysVideoAndSoundResetTheirGroupOnly) {
  ASSERT_TRUE(start());
  app.input->buttons().entries[BTN_BACK].action0 = INPUT_NONE;
  EXPECT_EQ("true", eval("setup:setVolume(2, 5)"));
  EXPECT_EQ("true", eval("setup:setVAA(3)"));
  EXPECT_EQ("", lua("setup:default_keys()"));
  EXPECT_NE(INPUT_NONE, app.input->buttons().entries[BTN_BACK].action0);
  // setVAA(3) was stored as 2, and resetting the keys must not touch it.
  EXPECT_EQ(2, setup().pending.video.aa);
  EXPECT_EQ("", lua("setup:default_video()"));
  EXPECT_EQ(0, setup().pending.video.aa);
  // Scripts give volumes from 0 to 100 and the settings hold 0 to 1, so the 5 is kept as 0.05. It
  // has to survive the video reset.
  EXPECT_FLOAT_EQ(0.05f, setup().pending.sound.channels[SOUND_CHANNEL_VOICE].volume);
  EXPECT_EQ("", lua("setup:default_sound()"));
  EXPECT_FLOAT_EQ(1.0f, setup().pending.sound.channels[SOUND_CHANNEL_VOICE].volume);
}

TEST_F(GameSetupApplyTest, ApplyWritesTheOptionsFileAndRerunsTheConfigurationPass) {
  ASSERT_TRUE(start());
  std::vector<std::string> readers;
  // Installed after start(), so the list holds only the readers that apply() causes to run, not
  // those of the first configuration pass.
  setSettingsReaderTrace([&](const char* name) { readers.push_back(name); });
  EXPECT_EQ("true", eval("setup:set('my_option', 'kept')"));
  EXPECT_EQ("true", eval("setup:setCrosshair(4)"));
  EXPECT_EQ("true", eval("setup:apply()"));
  const std::string file = setupIni();
  for (const char* text :
       {"[video]", ";In window mode game performance slightly degrade",
        ";Change screen brightness (gamma). default value = 0, in range -1..0..1",
        ";Possible values is:", "[keys]", ";Set sound channels volumes in range 0..1"}) {
    EXPECT_NE(std::string::npos, file.find(text)) << text << "\n" << file;
  }
  // The expected texts also fix the file's format: switches as YES or NO, volumes and
  // sensitivities with two decimals, and two numbered entries for the keys of one action. The
  // script's own option goes to the section "custom".
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } settings[] = {{"video", "windowMode", "NO"},   {"video", "aa", "none"},
                  {"keys", "forward_0", "KEY_W"},  {"keys", "forward_1", "UpArrow"},
                  {"sound", "master", "1.00"},     {"sound", "effect", "0.60"},
                  {"custom", "my_option", "kept"}, {"camera", "crosshair", "4"},
                  {"camera", "sense", "50.00"},    {"mouse", "sense", "50.00"},
                  {"controls", "autorun", "YES"},  {"game", "subtitles", "YES"}};
  for (const auto& s : settings) {
    EXPECT_EQ(s.value, settingOf(file, s.section, s.key)) << s.section << "." << s.key;
  }
  // The pass ran after the file was written: its readers ran again, and a
  // script's key now comes from the file (the pass starts from the built-in
  // configuration, which lacks it).
  EXPECT_FALSE(readers.empty());
  EXPECT_EQ("readMainLoopSettings", readers.front());
  // The second argument is what get() returns for a key it does not know, so "lost" would mean
  // that the option did not come back from the file.
  EXPECT_EQ("kept", eval("setup:get('my_option', 'lost')"));
  EXPECT_EQ(4, setup().applied.crosshair);
}

TEST_F(GameSetupApplyTest, MouseAndCameraSensitivitiesReachTheInput) {
  ASSERT_TRUE(start());
  EXPECT_EQ("true", eval("setup:setMouse(50)"));
  EXPECT_EQ("true", eval("setup:setCamera(25)"));
  EXPECT_EQ("true", eval("setup:setInvertCamera(true)"));
  // Pending options reach nothing until they are applied.
  platform::test::setMouseSpeed(3);
  EXPECT_EQ(3, platform::test::mouseSpeed());
  EXPECT_EQ("true", eval("setup:apply()"));
  // The numbers fit the Windows speeds of 1 to 20: a sensitivity of 50 gives 1 + 0.5 * 19 = 10.5,
  // and a whole speed of 10 remains.
  EXPECT_EQ(10, platform::test::mouseSpeed());
  const InputSetup& input = app.input->setup();
  EXPECT_FLOAT_EQ(0.8f, input.cursorSensitivityX);
  // The camera value fits 0.05 + 0.004 * sensitivity: 25 gives 0.15 here, and the 20 read from the
  // file in a later test gives 0.13.
  EXPECT_FLOAT_EQ(0.15f, input.cameraSensitivityX);
  EXPECT_FLOAT_EQ(0.15f, input.cameraSensitivityY);
  EXPECT_EQ(1, input.invertCamera);
  // "init" reads them back from the input and the Windows speed.
  EXPECT_EQ("", lua("setup:init()"));
  // The way back starts from the whole speed, so the lost half shows: (10 - 1) / 19 * 100 = 47.37
  // instead of 50. The camera value is not rounded to a whole number and returns as 25.
  EXPECT_NEAR(47.37, setup().pending.mouseSensitivity, 0.01);
  EXPECT_NEAR(25.0, setup().pending.cameraSensitivity, 1e-3);
  EXPECT_TRUE(setup().pending.invertCamera);
}

TEST_F(GameSetupApplyTest, CancelPutsBackTheAppliedCopy) {
  ASSERT_TRUE(start());
  EXPECT_EQ("true", eval("setup:setVGamma(90)"));
  EXPECT_EQ("true", eval("setup:setMouse(5)"));
  EXPECT_EQ("", lua("setup:cancel()"));
  EXPECT_EQ(0.0f, setup().pending.video.gamma);
  // The gamma is checked in the profile and in the device's ramp as well as in the pending copy,
  // so a cancelled brightness may not linger on the screen.
  EXPECT_EQ(0.0f, app.video->profiles[1].gamma);
  // In a neutral ramp, entry i is i * 257, which spreads 0..255 over the full 16 bits (255 * 257 =
  // 65535). The middle entry is therefore 32896.
  EXPECT_EQ(128 * 257, app.video->device.gammaRamp.green[128]);
  EXPECT_FLOAT_EQ(setup().applied.mouseSensitivity, setup().pending.mouseSensitivity);
}

TEST_F(GameSetupApplyTest, TheOptionsOfSetupIniAreReadAtStart) {
  // Must come before start(), which reads the file. The values differ from the defaults, for
  // example 70 instead of 50 for the mouse, so a file that was not read would be noticed.
  writeSetupIni(
      "[mouse]\r\nsense = 70\r\n[camera]\r\nsense = 20\r\ninvert_camera = yes\r\n"
      "[sound]\r\nmaster = 0.3\r\nmusic = 0.25\r\n[game]\r\nsubtitles = no\r\n"
      "[keys]\r\nforward_0 = KEY_Q\r\n");
  LogCapture log;
  ASSERT_TRUE(start());
  EXPECT_FALSE(log.contains("Can't read configuration file"));
  EXPECT_FLOAT_EQ(70.0f, setup().applied.mouseSensitivity);
  EXPECT_EQ("70", eval("setup:mouse()"));
  EXPECT_EQ("20", eval("setup:camera()"));
  EXPECT_EQ("true", eval("setup:invertCamera()"));
  EXPECT_EQ("false", eval("setup:subtitles()"));
  // The file holds volumes from 0 to 1 while scripts see 0 to 100, so 0.25 is reported as 25.
  EXPECT_NEAR(25.0, number("setup:volume(5)"), 1e-4);
  // Without the system mixer the file's master is the options' own.
  EXPECT_NEAR(30.0, number("setup:volume(0)"), 1e-4);
  // Pushed into the live systems.
  EXPECT_FLOAT_EQ(0.25f, app.sound->volumes.channels[SOUND_CHANNEL_MUSIC].volume);
  EXPECT_FLOAT_EQ(0.3f, app.sound->volumes.master.volume);
  EXPECT_FLOAT_EQ(0.13f, app.input->setup().cameraSensitivityX);
  // The letter keys are numbered on from A, and Q lies 16 places after it. The file's KEY_Q thus
  // takes the place of the default KEY_W.
  EXPECT_EQ(uint32_t(INPUT_KEY_A + 16), app.input->buttons().entries[BTN_FORWARD].action0);
}

TEST_F(GameSetupApplyTest, TheDefaultsOfSetupDefaultsFillTheGameOptions) {
  // These keys are defaults and not options: the file has no [mouse] or [game] section, so the
  // sensitivity and the subtitles fall back to the values given here.
  writeSetupIni("[setup-defaults]\r\nmouse_sense = 30\r\nshow_subtitles = no\r\n"
                "def_volume_music = 0.9\r\n");
  ASSERT_TRUE(start());
  EXPECT_FLOAT_EQ(30.0f, setup().applied.mouseSensitivity);
  EXPECT_FALSE(setup().applied.subtitles);
  // The built-in configuration sets def_volume_music: the file cannot.
  EXPECT_FLOAT_EQ(0.5f, setup().applied.sound.channels[SOUND_CHANNEL_MUSIC].volume);
}

TEST_F(GameSetupApplyTest, AltEnterSwitchesToAWindowThroughTheOptions) {
  ASSERT_TRUE(start());
  ASSERT_EQ(0, app.video->profile().windowMode);
  platform::PostMessageA(app.mainWindow->handle(), platform::WM_SYSKEYDOWN, platform::VK_RETURN,
                         0);
  platform::MSG msg;
  // The main loop is not running in this test, so the queue is emptied by hand. Dispatching each
  // message makes the window procedure handle the key before the checks begin.
  while (platform::PeekMessageA(&msg, app.mainWindow->handle(), 0, 0, platform::PM_REMOVE)) {
    platform::TranslateMessage(&msg);
    platform::DispatchMessageA(&msg);
  }
  // The applied copy has already changed, so the key message went through the whole apply step,
  // including the options file checked below. As with other display changes, the device is lost
  // until updateState().
  EXPECT_EQ(1, setup().applied.video.windowMode);
  EXPECT_EQ(DEVICE_LOST, app.video->state);
  EXPECT_EQ("YES", settingOf(setupIni(), "video", "windowMode"));
  EXPECT_TRUE(app.video->device.updateState());
  EXPECT_EQ(1, app.video->profile().windowMode);
  EXPECT_EQ(1, app.video->device.presentParameters.Windowed);
}

TEST_F(GameSetupApplyTest, AStateGoesToAProfileWholeOrByItsGammaOnly) {
  ASSERT_TRUE(start());
  // A copy, so the edits below do not alter the applied options themselves; they reach the systems
  // only through applyToSystems.
  GameSetupState state = setup().applied;
  state.video.aa = 2;
  state.video.details = 2;
  state.video.ppBloom = 1;
  state.video.gamma = -0.25f;
  state.sound.master.volume = 0.3f;
  state.applyToSystems(kCurrentVideoProfile, true);
  EXPECT_EQ(2, app.video->profile().aa);
  EXPECT_TRUE(app.video->postProcessing);
  EXPECT_FLOAT_EQ(0.3f, app.sound->volumes.master.volume);
  const uint16_t darker = app.video->device.gammaRamp.red[128];
  // A negative gamma darkens the picture, so the middle of the ramp must lie below the neutral
  // 32896.
  EXPECT_LT(darker, 128 * 257);

  // Remembered because the next call passes false, which takes over the gamma only. The 3 set
  // below must not reach this profile.
  const int32_t safeAa = app.video->profiles[0].aa;
  state.video.aa = 3;
  state.video.gamma = 0.0f;
  state.applyToSystems(0, false);
  EXPECT_EQ(safeAa, app.video->profiles[0].aa);
  EXPECT_EQ(0.0f, app.video->profiles[0].gamma);
  // The gamma of 0 reaches the device's ramp too, although the call named profile 0: the darker
  // ramp from the first call is back to neutral.
  EXPECT_EQ(128 * 257, app.video->device.gammaRamp.red[128]);
}
