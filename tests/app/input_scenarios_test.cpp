// Whole runs in which keys reach the scripts: messages posted to the
// running main window become device records, the frame's input update turns
// them into button handlers, and the drain of the same frame runs them. Also
// the locks of the input and of the interface, the camera modes that refuse
// a press, ALT+F4, the Windows mouse speed and a start without devices.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "core/log.h"
#include "input/input_system.h"
#include "platform/dinput.h"
#include "platform/system_parameters.h"
#include "platform/window.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_system.h"

using namespace platform;

namespace {

constexpr uint32_t kVkF1 = 0x70;

// The platform's input as a run starts: the default mouse and keyboard,
// and a Windows mouse speed of 7.
struct PlatformInput {
  PlatformInput() {
    test::resetDirectInput();
    test::resetSystemParameters();
    test::setMouseSpeed(7);
  }
  ~PlatformInput() {
    test::resetDirectInput();
    test::resetSystemParameters();
  }
};

class InputScenarioTest : public ::testing::Test {
 protected:
  // Runs the game with the script `source`. `atFrame` is called at the
  // start of every frame n = 1, 2, ...; frame `last` ends the run. The log
  // gets "<frame n>" at the start of each frame and "<drain n>" before its
  // drain.
  int run(const std::string& source, int last, std::function<void(int)> atFrame) {
    scripts.add("main", source);
    app.scriptEngine->setResourceReader(&scripts);
    app.mainLoop->setStepTrace([this, last, atFrame](const char* step) {
      const std::string s = step;
      if (s == "config") {
        ++m_frame;
        logInfo("<frame %d>", m_frame);
        if (m_frame >= last) {
          app.exit(0);
        } else if (atFrame) {
          atFrame(m_frame);
        }
      } else if (s == "drain") {
        logInfo("<drain %d>", m_frame);
      }
    });
    return app.run(nullptr, nullptr, "", 1);
  }

  static void key(uint32_t virtualKey, bool down) {
    PostMessageA(g_mainWindow->handle(), down ? WM_KEYDOWN : WM_KEYUP, virtualKey, 0);
  }

  // For each message that contains `text`, the last marker before it
  // ("<frame 4>", "<drain 4>").
  std::vector<std::string> whenLogged(const std::string& text) const {
    std::vector<std::string> out;
    std::string marker = "<none>";
    for (const std::string& t : log.texts()) {
      if (t.size() > 1 && t[0] == '<' && t.back() == '>') {
        marker = t;
      } else if (t.find(text) != std::string::npos) {
        out.push_back(marker);
      }
    }
    return out;
  }

  RunSurroundings surroundings;
  PlatformInput platformInput;
  LogCapture log;
  MemoryScripts scripts;
  Application app;

 private:
  int m_frame = 0;
};

using Markers = std::vector<std::string>;

const char* const kHandlers =
    "function game_start() end\n"
    "function on_fw_down() msg('fw down') end\n"
    "function on_fw_up() msg('fw up') end\n"
    "function on_f1() msg('f1 fired') end\n";

// The key message is dispatched after frame 2; frame 3 reads the record,
// frame 4 hands it to the buttons, and the drain of frame 4 runs the
// handler the button posted.
TEST_F(InputScenarioTest, WRunsTheForwardHandlerInTheDrainOfTheFrameThatDeliversIt) {
  app.input->buttons().handlers[HANDLER_FORWARD_DOWN] = "on_fw_down";
  ASSERT_EQ(CAMERA_MODE_OBSERVER, app.cameras.cameraMode);
  const int code = run(kHandlers, 8, [](int frame) {
    if (frame == 2) key('W', true);
  });
  EXPECT_EQ(0, code);
  EXPECT_EQ((Markers{"<drain 4>"}), whenLogged("msg(): fw down"));
  // The device layer named what it found.
  EXPECT_TRUE(log.has("Found input devices:"));
  EXPECT_TRUE(log.has("0: [Mouse]"));
  EXPECT_TRUE(log.has("1: [Keyboard]"));
}

TEST_F(InputScenarioTest, InDialogModeThePressPostsNothingAndTheReleasePosts) {
  app.input->buttons().handlers[HANDLER_FORWARD_DOWN] = "on_fw_down";
  app.input->buttons().handlers[HANDLER_FORWARD_UP] = "on_fw_up";
  app.cameras.cameraMode = CAMERA_MODE_DIALOG;
  run(kHandlers, 10, [](int frame) {
    if (frame == 2) key('W', true);
    if (frame == 5) key('W', false);
  });
  EXPECT_TRUE(whenLogged("msg(): fw down").empty());
  EXPECT_EQ((Markers{"<drain 7>"}), whenLogged("msg(): fw up"));
}

// The Editor mode takes presses although its pointer owns the mouse; the
// Player override refuses them, and a release still goes through.
TEST_F(InputScenarioTest, EditorModeTakesPressesAndThePlayerOverrideRefusesThem) {
  app.input->buttons().handlers[HANDLER_FORWARD_DOWN] = "on_fw_down";
  app.input->buttons().handlers[HANDLER_FORWARD_UP] = "on_fw_up";
  app.cameras.cameraMode = CAMERA_MODE_EDITOR;
  run(kHandlers, 14, [this](int frame) {
    if (frame == 2) key('W', true);
    if (frame == 5) key('W', false);
    if (frame == 7) app.flags |= APP_FLAG_FORCE_PLAYER_CAMERA;
    if (frame == 8) key('W', true);
    if (frame == 11) key('W', false);
  });
  EXPECT_EQ((Markers{"<drain 4>"}), whenLogged("msg(): fw down"));
  EXPECT_EQ((Markers{"<drain 7>", "<drain 13>"}), whenLogged("msg(): fw up"));
}

// While an interface module holds the mouse events, F1 (fired on its
// release) is held back once however often it is pressed, and posted in
// the first frame after the lock ends.
TEST_F(InputScenarioTest, F1PressedTwiceUnderTheInterfaceLockPostsOnceWhenItEnds) {
  app.input->buttons().handlers[HANDLER_F1] = "on_f1";
  int lockSeen = -1;
  run(kHandlers, 14, [this, &lockSeen](int frame) {
    StillFrameSystem* interface = stillFrameSystem();
    ASSERT_NE(nullptr, interface);
    if (frame == 1) interface->data().lockMouseEvents(true);
    if (frame == 2) {
      lockSeen = app.input->interfaceHook().mouseLockCounter();
      key(kVkF1, true);
      key(kVkF1, false);
      key(kVkF1, true);
      key(kVkF1, false);
    }
    if (frame == 10) interface->data().lockMouseEvents(false);
  });
  EXPECT_EQ(1, lockSeen);
  EXPECT_EQ((Markers{"<drain 10>"}), whenLogged("msg(): f1 fired"));
}

TEST_F(InputScenarioTest, LockingLogsOnceAndKeysPressedWhileLockedNeverFire) {
  app.input->buttons().handlers[HANDLER_F1] = "on_f1";
  run(kHandlers, 16, [this](int frame) {
    if (frame == 2) {
      app.input->setLocked(true);
      app.input->setLocked(true);
      key(kVkF1, true);
    }
    if (frame == 3) key(kVkF1, false);
    if (frame == 6) app.input->setLocked(false);
    // Unlocked, F1 fires again.
    if (frame == 10) {
      key(kVkF1, true);
      key(kVkF1, false);
    }
  });
  EXPECT_EQ(1, log.count(">>>>>>>>>>>>>>>>>>>>>>>>>>> Inputs Locked"));
  EXPECT_EQ(1, log.count(">>>>>>>>>>>>>>>>>>>>>>>>>>> Inputs Unlocked"));
  EXPECT_EQ((Markers{"<drain 13>"}), whenLogged("msg(): f1 fired"));
}

// The window procedure runs the exit function within the key message, and
// the input runs it again when the F4 transition reaches the buttons.
TEST_F(InputScenarioTest, AltF4RunsTheExitFunctionInTheMessageAndAgainFromTheInput) {
  run(
      "function game_start() end\n"
      "presses = 0\n"
      "function system_event_exit_alt_f4() presses = presses + 1; msg('alt f4 ' .. presses) end\n",
      10, [](int frame) {
        if (frame == 2) {
          PostMessageA(g_mainWindow->handle(), WM_SYSKEYDOWN, VK_MENU, LPARAM(1) << 29);
          PostMessageA(g_mainWindow->handle(), WM_SYSKEYDOWN, VK_F4, LPARAM(1) << 29);
        }
      });
  EXPECT_EQ((Markers{"<drain 2>"}), whenLogged("msg(): alt f4 1"));
  // ALT reaches the buttons in frame 4, F4 in frame 5, at the input step.
  EXPECT_EQ((Markers{"<frame 5>"}), whenLogged("msg(): alt f4 2"));
  EXPECT_TRUE(whenLogged("msg(): alt f4 3").empty());
  EXPECT_TRUE(app.mainWindow->isClosing());
}

TEST_F(InputScenarioTest, TheMouseSpeedIsSavedChangedAndRestoredOnceAtExit) {
  EXPECT_TRUE(log.has("Save current windows mouse speed: 7"));
  float readBack = 0.0f;
  run(kHandlers, 5, [this, &readBack](int frame) {
    if (frame != 2) return;
    app.input->setup().setMouseSensitivity(50.0f);
    readBack = app.input->setup().mouseSensitivitySetting();
  });
  EXPECT_EQ(0.8f, app.input->setup().cursorSensitivityX);
  EXPECT_NEAR(47.37f, readBack, 0.005f);
  // The exit and the release both ask; the speed goes back once.
  EXPECT_EQ(1, log.count("Restore windows mouse speed: 7"));
  EXPECT_EQ(7, test::mouseSpeed());
  EXPECT_TRUE(log.has("Exit from game."));
}

TEST_F(InputScenarioTest, WithoutInputDevicesTheStartFailsWithCodeOne) {
  test::setInputDevices({});
  EXPECT_EQ(1, run(kHandlers, 5, nullptr));
  const std::vector<std::string> expected = {
      "No supported input devices found.", "Input devices not found",
      "Can't initialize video device", "render engine initialization failed",
      "Can't initialize system resources"};
  size_t at = 0;
  for (const std::string& text : log.texts()) {
    if (at < expected.size() && text == expected[at]) ++at;
  }
  EXPECT_EQ(expected.size(), at) << "missing or out of order: " << expected[at];
  EXPECT_EQ(0, app.mainLoop->framesRun());
}

}  // namespace
