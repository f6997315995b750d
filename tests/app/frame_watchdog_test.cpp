// The watchdog of the runs of the engine in tests: frames that keep ending
// keep it quiet however long the run goes on, and a frame that never ends
// stops the test program with its exit code and a line naming the run.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/frame_watchdog.h"

TEST(FrameWatchdog, FramesThatKeepEndingKeepItQuiet) {
  FrameWatchdog watchdog("steady frames", 0.3);
  // Twice the bound in all, no gap as long as it.
  for (int i = 0; i < 12; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    watchdog.frameEnded();
  }
  EXPECT_EQ(12, watchdog.frames());
}

TEST(FrameWatchdogDeathTest, AFrameThatNeverEndsStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FrameWatchdog watchdog("a stuck frame", 0.2);
        watchdog.frameEnded();
        watchdog.frameEnded();
        std::this_thread::sleep_for(std::chrono::seconds(10));
      },
      ::testing::ExitedWithCode(FrameWatchdog::kExitCode),
      "FrameWatchdog: \\[a stuck frame\\] ended no frame in 0.2 s \\(after 2 frames\\)");
}
