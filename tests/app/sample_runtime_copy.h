// The sample's run-time root for tests that run the engine on it: the
// packages and loose assets the build wrote into runtime/bin, copied beside
// the test's program, and the run of the engine over it on the fake clock.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "app/application.h"
#include "app/main_loop.h"
#include "platform/clock.h"
#include "tests/support/test_support.h"

// False when the build has not made the run-time root.
inline bool copySampleRuntime(const TempDir& program) {
  namespace fs = std::filesystem;
  const fs::path from = fs::path(testBinaryDir()) / "runtime" / "bin";
  std::error_code ec;
  if (!fs::is_regular_file(from / "game.dat", ec)) return false;
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    if (entry.path().extension() != ".dat") continue;
    fs::copy_file(entry.path(), fs::path(program.hostPath("bin")) / entry.path().filename(),
                  fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  fs::copy(from / "assets", fs::path(program.hostPath("bin/assets")),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  return !ec;
}

constexpr double kSampleFrame = 0.02;  // fake seconds a frame
// The most frames a whole run of the sample may take before a test ends it
// as broken: the story with its waits, its save and restore, the play and
// the effects scene lasts well under a minute and a half of fake time.
constexpr int kSampleFrameCap = 4000;

struct SampleRun {
  int result = -1;  // the application's exit code
  int frames = 0;
};

// Runs the application over the copied root, kSampleFrame a frame: `onStep`
// sees every step of the main loop, `onFrame` the "config" step of each
// frame with the frame's number (from 0) before the clock moves on. The
// start script's timer ends the run; the cap only keeps a broken run finite.
inline SampleRun runSampleOnFakeClock(Application& app, const std::function<void(int)>& onFrame,
                                      const std::function<void()>& onStep = {}) {
  SampleRun run;
  app.mainLoop->setStepTrace([&](const char* step) {
    if (onStep) onStep();
    if (std::string(step) != "config") return;
    if (onFrame) onFrame(run.frames);
    platform::test::advanceFakeClock(kSampleFrame);
    if (++run.frames == kSampleFrameCap) app.exit(0);
  });
  run.result = app.run(nullptr, nullptr, "", 1);
  app.mainLoop->setStepTrace(nullptr);
  return run;
}
