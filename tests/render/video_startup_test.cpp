// The video system inside a whole run of the application: the start-up
// lines, the options of "setup.ini" in the device, a missing Direct3D, and a
// device that can never be restored ending the run as a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "input/input_system.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/video_system.h"
#include "world/save_game.h"
#include "tests/support/test_support.h"

namespace {

class VideoStartupTest : public ::testing::Test {
 protected:
  VideoStartupTest() {
    platform::test::resetD3D9();
    platform::test::resetDisplay();
    platform::test::setScreenSize(1024, 768);
  }
  ~VideoStartupTest() override {
    platform::test::resetD3D9();
    platform::test::setScreenSize(1920, 1080);
  }

  void writeSetupIni(const std::string& text) {
    surroundings.home.writeFile("data/fenwold/harbour lights/setup.ini", text);
  }

  // True when the texts appear in this order among the log's lines.
  static bool inOrder(const LogCapture& log, const std::vector<std::string>& expected) {
    size_t at = 0;
    for (const std::string& text : log.texts()) {
      if (at < expected.size() && text == expected[at]) ++at;
    }
    return at == expected.size();
  }

  RunSurroundings surroundings{10.0};
};

}  // namespace

TEST_F(VideoStartupTest, ARunConnectsTheDeviceAndShowsTheWindow) {
  LogCapture log;
  Application app;
  EXPECT_EQ(0, app.run(nullptr, nullptr, "", 1));
  EXPECT_TRUE(inOrder(log, {"Detected desktop frequency 60Hz",
                            "Detected desktop physics size 1024 x 768", "Find video adapter...",
                            "Detected vs2.0 and ps2.0", "DirectX render device connected to [0:HAL]",
                            "Import desktop resolution 1024x768",
                            "Screen [22][75](2) [None] (AA [0][0]) 1024x768, 60 Hz, 32bit",
                            "Input devices initialized", "Render: initialize query sync for 2 frames",
                            "Engine initialization done", "Release resources..."}));
  // The device made the window, showed it, and took it down at the release.
  EXPECT_EQ(nullptr, app.mainWindow->handle());
  EXPECT_EQ(0, platform::test::liveD3D9DeviceCount());
  EXPECT_FALSE(app.input->started());
}

TEST_F(VideoStartupTest, TheVideoOptionsOfSetupIniReachTheDevice) {
  writeSetupIni("[video]\r\nwindowMode = yes\r\nvSync = one\r\ngamma = 0.25\r\naa = 4x\r\n");
  LogCapture log;
  Application app;
  std::vector<platform::test::D3D9Call> creates;
  app.mainLoop->setStepTrace([&](const char*) {
    if (creates.empty()) creates = platform::test::d3d9Calls("CreateDevice");
  });
  EXPECT_EQ(0, app.run(nullptr, nullptr, "", 1));
  ASSERT_FALSE(creates.empty());
  EXPECT_EQ(1.0, creates.back().args[5]);  // windowed
  EXPECT_TRUE(log.has("Screen [22][75](1) [one] (AA [0][0]) 1024x768, 0 Hz, 32bit, Window mode"));
  const VideoSettings& p = app.video->profile();
  EXPECT_EQ(1, p.windowMode);
  EXPECT_EQ(2, p.vSync);
  EXPECT_FLOAT_EQ(0.25f, p.gamma);
  EXPECT_EQ(2, p.aa);
  // The safe profile is not the player's.
  EXPECT_EQ(640, app.video->profiles[0].resWidth);
}

TEST_F(VideoStartupTest, AMissingEntryEndsTheStartUp) {
  platform::test::removeD3D9Entry();
  LogCapture log;
  Application app;
  EXPECT_EQ(1, app.run(nullptr, nullptr, "", 1));
  EXPECT_TRUE(log.has("DirectX9 not present on this PC"));
  EXPECT_TRUE(inOrder(log, {"Can't initialize DirectX9", "Can't enumerate video adapter modes",
                            "Can't initialize system resources", "Release resources..."}));
}

TEST_F(VideoStartupTest, AMissingLibraryEndsTheStartUp) {
  platform::test::removeD3D9Library();
  LogCapture log;
  Application app;
  EXPECT_EQ(1, app.run(nullptr, nullptr, "", 1));
  EXPECT_FALSE(log.has("DirectX9 not present on this PC"));
  EXPECT_TRUE(inOrder(log, {"Can't initialize DirectX9", "Can't enumerate video adapter modes",
                            "Can't initialize system resources"}));
}

TEST_F(VideoStartupTest, ALostDeviceThatNeverReturnsEndsTheRunAsAFailure) {
  LogCapture log;
  Application app;
  // Frames are drawn without a scene in the interface's camera mode.
  app.cameras.cameraMode = CAMERA_MODE_STILLFRAME;
  bool lost = false;
  app.mainLoop->setStepTrace([&](const char* step) {
    if (!lost && std::string(step) == "render") {
      lost = true;
      platform::test::loseD3D9Devices(-1);
    }
  });
  EXPECT_EQ(kExitFailure, app.run(nullptr, nullptr, "", 1));
  EXPECT_EQ(1, log.count("Critical D3D error: Can't create D3D Device"));
  EXPECT_TRUE(inOrder(log, {"Can't restore D3D device: Back to safe settings",
                            "Can't restore safe D3D device",
                            "Critical D3D error: Can't create D3D Device", "Exit",
                            "Release resources...", "Exit from game."}));
  EXPECT_FALSE(log.has("game_close_window"));
  EXPECT_TRUE(app.failed);
  // The line reached the file before the release began.
  const std::string file = readHostFile(
      surroundings.home.hostPath("data/fenwold/harbour lights/log/test_render.log"));
  EXPECT_NE(std::string::npos, file.find("Critical D3D error: Can't create D3D Device"));
}

TEST_F(VideoStartupTest, ARecoveredLossRaisesTheReloadEventsOfTheGameCore) {
  LogCapture log;
  Application app;
  app.cameras.cameraMode = CAMERA_MODE_STILLFRAME;
  bool lost = false;
  app.mainLoop->setStepTrace([&](const char* step) {
    if (!lost && std::string(step) == "render") {
      lost = true;
      platform::test::loseD3D9Devices(0);
    }
  });
  EXPECT_EQ(0, app.run(nullptr, nullptr, "", 1));
  // No script has named the handlers, so each event reports its empty name.
  EXPECT_EQ(1, log.count("Event [game.onStartReload] NOT initialized"));
  EXPECT_EQ(1, log.count("Event [game.onFinishReload] NOT initialized"));
  EXPECT_TRUE(inOrder(log, {"Event [game.onStartReload] NOT initialized",
                            "Event [game.onFinishReload] NOT initialized"}));
  EXPECT_FLOAT_EQ(0.0f, app.saveGame->progress);
  EXPECT_FALSE(log.contains("Can't restore"));
  // The device was made twice: at the start and after the loss.
  EXPECT_EQ(2u, platform::test::d3d9Calls("CreateDevice").size());
}
