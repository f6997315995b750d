// A run of the engine on the OpenGL device with its shader programs over
// content of shapes the sample lacks: the sample's run-time root (its shader
// package, textures and light sets) with a package of the test's own beside
// it ("bin/game.dat1") holding the scene "odd" and whatever the case adds.
// The start script loads "odd" by a delayed call and then runs the case's
// function odd_loaded(); the run ends after a number of frames on the fake
// clock. A watchdog ends the test program when a frame never ends, and the
// OpenGL device's check counts every draw that hands the GPU a value that is
// not finite or beyond its bound.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_loop.h"
#include "core/log.h"
#include "platform/clock.h"
#include "platform/d3d9_gl/gl_device.h"
#include "platform/platform_backend.h"
#include "tests/app/open_gl_for_the_run.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/files/package_fixture.h"
#include "tests/script/script_host.h"
#include "tests/support/frame_watchdog.h"
#include "tests/support/test_support.h"

// The lines of section [video] of a profile at details normal with
// shadows, and (`sky3d`) the 3D sky.
inline std::string normalDetailsSetup(bool sky3d = false) {
  return std::string("[video]\r\ndetails = normal\r\nshadows = yes\r\n") +
         (sky3d ? "[render]\r\nsupport_3d_sky = yes\r\n" : "");
}

// The lines of section [video] (and more) of a profile with every effect on
// at details high, as the sample's effects profile has them.
inline std::string everyEffectSetup() {
  return "[video]\r\ndetails = high\r\nshadows = soft\r\nwater = high\r\n"
         "waterReflection = yes\r\npp_bloom = yes\r\npp_depth = yes\r\n"
         "[render]\r\nsupport_3d_sky = yes\r\n";
}

struct OddContentRun {
  int result = -1;
  bool openGl = false;
  bool shaders = false;
  int frames = 0;
  // What the device alive at the end presented, and the colours of its
  // last frame.
  int presents = 0;
  size_t colours = 0;
  platform::gl::test::DrawInputCheck inputs;
  std::vector<std::string> texts;

  int count(const std::string& part) const {
    int n = 0;
    for (const std::string& t : texts) n += t.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  std::string linesWith(const std::string& part) const {
    std::string out;
    for (const std::string& t : texts) {
      if (t.find(part) != std::string::npos && out.size() < 4000) out += t + "\n";
    }
    return out;
  }
};

// What a case asks of the run.
struct OddContent {
  std::vector<FixtureSection> sections;  // packed into "bin/game.dat1"
  std::string setup;                     // the per-user "setup.ini"
  // Lua defining odd_loaded() (and whatever it calls).
  std::string script = "function odd_loaded() end\n";
  int frames = 40;
  // Called at the start of each frame with its number (from 1).
  std::function<void(int)> onFrame;
};

// The seconds a frame may take before the watchdog ends the program: far
// above what the slowest frame takes under the sanitizers on a busy machine,
// and above the device's own bound on waiting for the GPU.
constexpr double kOddFrameBound = 60.0;

inline OddContentRun runOddContent(const std::string& what, const OddContent& content) {
  OddContentRun run;
  RunSurroundings surroundings;
  if (!copySampleRuntime(surroundings.program)) return run;
  surroundings.program.writeFile(
      "bin/game.dat1", makePackage(content.sections, {"\\src\\data"}, packageSlotOf("game.dat1")));
  if (!content.setup.empty()) {
    surroundings.home.writeFile("data/fenwold/harbour lights/setup.ini", content.setup);
  }
  OpenGlForTheRun device(640, 480, OpenGlForTheRun::kWithShaders);
  LogCapture log;
  // The platform's lines go to the log, as the game's own entry point has
  // them.
  platform::setPlatformReporter([](const std::string& line) {
    if (g_log) logWarning("%s", line.c_str());
  });
  Application app;
  MemoryScripts scripts;
  scripts.add("main", compileLua(content.script +
                                     "function game_start()\n"
                                     "  sendEvent('odd_load')\n"
                                     "end\n"
                                     "function odd_load()\n"
                                     "  log('odd scene loaded: ', tostring(game:load('odd')))\n"
                                     "  world.camera = World.Game\n"
                                     "  odd_loaded()\n"
                                     "end\n"
                                     "function system_after_device_recreate()\n"
                                     "  log('device made again')\n"
                                     "end\n",
                                 "main"));
  app.scriptEngine->setResourceReader(&scripts);
  platform::gl::test::checkDrawInputs(true);
  FrameWatchdog watchdog(what, kOddFrameBound);
  app.mainLoop->setStepTrace([&](const char* step) {
    if (std::string(step) != "config") return;
    watchdog.frameEnded();
    platform::test::advanceFakeClock(0.05);
    if (platform::gl::Device9* d = platform::gl::test::currentDevice()) {
      run.openGl = true;
      run.shaders = d->runsShaders();
    }
    ++run.frames;
    if (content.onFrame) content.onFrame(run.frames);
    if (run.frames != content.frames) return;
    if (platform::gl::Device9* d = platform::gl::test::currentDevice()) {
      run.presents = d->presentCount();
      const std::vector<uint32_t>& image = d->frontImage();
      run.colours = std::set<uint32_t>(image.begin(), image.end()).size();
    }
    app.exit(0);
  });
  run.result = app.run(nullptr, nullptr, "", 1);
  app.mainLoop->setStepTrace(nullptr);
  platform::setPlatformReporter(nullptr);
  run.inputs = platform::gl::test::drawInputCheck();
  platform::gl::test::checkDrawInputs(false);
  run.texts = log.texts();
  return run;
}

// What every run of odd content must show: the OpenGL device ran its
// shader programs, the scene loaded, the frames went on and were drawn (the
// last one more than one colour, unless the case puts nothing in view:
// `picture` false), the device was never given up on and no draw handed
// the GPU a value that is not finite or beyond the bound.
inline void expectOddFramesDrawn(const OddContentRun& run, int frames, bool picture = true) {
  ASSERT_TRUE(run.openGl) << "the OpenGL device was not made; the sample run-time root is made "
                             "by the target sample_runtime";
  EXPECT_TRUE(run.shaders);
  EXPECT_EQ(0, run.result);
  EXPECT_EQ(frames, run.frames);
  EXPECT_EQ(1, run.count("odd scene loaded: true")) << run.linesWith("scene");
  EXPECT_EQ(1, run.count("Success load scene [odd]"));
  EXPECT_EQ(0, run.count("has not reached")) << run.linesWith("has not reached");
  EXPECT_EQ(0, run.count("device made again"));
  // Every frame after the load's was presented.
  EXPECT_GE(run.presents, frames - 2);
  if (picture) {
    EXPECT_GT(run.colours, 1u) << "the last frame is one colour";
  }
  EXPECT_GT(run.inputs.draws, 0);
  EXPECT_EQ(0, run.inputs.badDraws) << run.inputs.first;
}
