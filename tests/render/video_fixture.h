// The surroundings of the video system in a test: the built-in
// configuration, the software Direct3D with its default adapter on a
// 1024 x 768 desktop, a fake clock, the input with the platform's default
// mouse and keyboard, the render core, and
// fake window, options, game-core and application services that record
// what the device asks of them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/argb_color.h"
#include "core/config_store.h"
#include "input/input_system.h"
#include "platform/clock.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_software/software_device.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "render/video_services.h"
#include "render/video_system.h"
#include "tests/support/test_support.h"

class TestWindowForVideo : public VideoWindowService {
 public:
  ~TestWindowForVideo() override { destroyWindow(); }
  void prepareWindow(bool fullscreen, int width, int height) override {
    prepared.push_back(fullscreen);
  }
  bool createWindow() override {
    if (failCreate) return false;
    if (window) return true;
    platform::WNDCLASSA wc;
    wc.lpfnWndProc = &platform::DefWindowProcA;
    wc.lpszClassName = "VideoTestWindow";
    platform::RegisterClassA(&wc);
    window = platform::CreateWindowExA(0, "VideoTestWindow", "Loading...", 0, 0, 0, 1024, 768);
    ++created;
    return window != nullptr;
  }
  bool setupWindow(bool fullscreen, int width, int height) override {
    setUp.push_back({fullscreen, width, height});
    return !failSetup;
  }
  void showWindow() override { ++shown; }
  void refreshCursorNow() override {}
  void destroyWindow() override {
    if (!window) return;
    platform::DestroyWindow(window);
    platform::UnregisterClassA("VideoTestWindow");
    window = nullptr;
    ++destroyed;
  }
  platform::HWND windowHandle() const override { return window; }

  platform::HWND window = nullptr;
  bool failCreate = false;
  bool failSetup = false;
  int created = 0;
  int shown = 0;
  int destroyed = 0;
  std::vector<bool> prepared;  // the full-screen flag of each creation
  struct Mode {
    bool fullscreen;
    int width, height;
  };
  std::vector<Mode> setUp;  // the video mode of each set-up
};

class TestOptionsForVideo : public VideoOptionsService {
 public:
  bool reloadOptions(bool apply) override {
    ++reloads;
    return true;
  }
  int reloads = 0;
};

class TestGameCoreForVideo : public VideoGameCoreService {
 public:
  void startReload() override { events.push_back("game.onStartReload"); }
  void finishReload() override { events.push_back("game.onFinishReload"); }
  bool skyClear(ARGBColor& colour, float& level) override {
    if (!hasSky) return false;
    colour = sky;
    level = skyLevel;
    return true;
  }
  void flushSkyBatch() override { events.push_back("flushSkyBatch"); }

  std::vector<std::string> events;
  bool hasSky = false;
  ARGBColor sky;
  float skyLevel = 1.0f;
};

class TestApplicationForVideo : public VideoApplicationService {
 public:
  void runScriptFunction(const char* name) override { functions.push_back(name); }
  void endFailedRun() override { ++failedRuns; }
  std::vector<std::string> functions;
  int failedRuns = 0;
};

class VideoTest : public ::testing::Test {
 protected:
  VideoTest() {
    platform::test::resetD3D9();
    platform::test::resetDisplay();
    platform::test::resetDirectInput();
    platform::test::setScreenSize(1024, 768);
    platform::test::installFakeClock(10.0);
    config.loadDefaults();
    g_config = &config;
    loadRenderSettings();
    g_input = &input;
    g_renderCore = &core;
    videoServices() = VideoServices{&window, &options, &gameCore, nullptr, &application};
  }

  ~VideoTest() override {
    video.reset();
    g_video = nullptr;
    videoServices() = VideoServices();
    g_renderCore = nullptr;
    g_input = nullptr;
    g_config = nullptr;
    renderSettings() = RenderSettings();
    platform::test::resetD3D9();
    platform::test::resetDisplay();
    platform::test::resetDirectInput();
    platform::test::setScreenSize(1920, 1080);
    platform::test::removeFakeClock();
  }

  // The video system, made now (it loads Direct3D), with the desktop and the
  // adapters detected unless asked otherwise.
  VideoSystem& makeVideo(bool detect = true) {
    video.reset(new VideoSystem());
    g_video = video.get();
    if (detect) {
      EXPECT_TRUE(video->detectDesktop());
    }
    return *video;
  }

  // Sets a key over the built-in configuration and reads the render keys again.
  void setKey(const std::string& section, const std::string& key, const std::string& value) {
    config.parseText({"[" + section + "]", key + " = " + value}, true, false);
    loadRenderSettings();
  }

  platform::SoftwareDevice9* softDevice() const {
    return static_cast<platform::SoftwareDevice9*>(video->device.d3dDevice);
  }

  // One frame as the main loop draws it.
  void frame() {
    video->renderFrame();
    video->presentFrame();
  }

  LogCapture log;
  ConfigStore config;
  InputSystem input;
  RenderCore core;
  TestWindowForVideo window;
  TestOptionsForVideo options;
  TestGameCoreForVideo gameCore;
  TestApplicationForVideo application;
  std::unique_ptr<VideoSystem> video;
};
