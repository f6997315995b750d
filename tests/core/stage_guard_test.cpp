// The stage guards: an exception fails its stage with one report; a hardware
// fault writes one report and ends the process, never resuming at the fault.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/stage_guard.h"
#include "platform/fault_guard.h"
#include "tests/core/text_count.h"
#include "tests/support/test_support.h"

TEST(StageGuard, AnExceptionFailsTheStageAndReportsOnce) {
  test::resetCrashReport();
  LogCapture log;
  EXPECT_TRUE(runGuarded("Exception at first", [] { return true; }));
  EXPECT_FALSE(runGuarded("Exception at first", []() -> bool { throw std::runtime_error("one"); }));
  EXPECT_FALSE(runGuarded("Exception at second", []() -> bool { throw 5; }));
  EXPECT_TRUE(log.has("Exception at first"));
  EXPECT_TRUE(log.contains("one"));
  // The report is written once per run.
  EXPECT_FALSE(log.has("Exception at second"));
  EXPECT_TRUE(crashReportWritten());
}

TEST(StageGuard, NestedGuardsRestoreTheOuterStage) {
  platform::setFaultStage(nullptr);
  runGuardedVoid("outer", [] {
    EXPECT_STREQ("outer", platform::faultStage());
    runGuardedVoid("inner", [] { EXPECT_STREQ("inner", platform::faultStage()); });
    EXPECT_STREQ("outer", platform::faultStage());
  });
  EXPECT_EQ(nullptr, platform::faultStage());
}

TEST(StageGuard, AHardwareFaultEndsTheProcessAfterExactlyOneReport) {
  TempDir dir;
  std::string errPath = dir.hostPath("stderr.txt");
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FILE* err = freopen(errPath.c_str(), "w", stderr);
    if (!err) _exit(100);
    test::resetCrashReport();  // an earlier test of this process may have reported
    installCrashHandlers();
    runGuardedVoid("Exception at main loop", [] {
      volatile uintptr_t address = 8;  // an unmapped page
      *reinterpret_cast<volatile int*>(address) = 1;
    });
    fprintf(stderr, "resumed after the fault\n");
    fflush(stderr);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(platform::kFaultExitCode, WEXITSTATUS(status));
  std::string err = readHostFile(errPath);
  EXPECT_EQ(1, countOf(err, "Access violation")) << err;
  EXPECT_EQ(1, countOf(err, "Exception at main loop")) << err;
  EXPECT_EQ(0, countOf(err, "resumed")) << err;
}
