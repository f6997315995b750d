// The game program as a person runs it: a normal run ends with 0, and a
// second copy started while one runs is refused.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"

namespace {

struct RunResult {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

RunResult runGame(const TempDir& home) {
  // The game in a program folder of its own, beside the shader package its
  // shader device loads.
  TempDir program;
  std::string game = placeGameWithShaders(program);
  std::string command = "XDG_DATA_HOME='" + home.hostPath("data") + "' XDG_RUNTIME_DIR='" +
                        home.host() + "' '" + game + "' 2>&1";
  RunResult r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  int status = pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

TEST(GameProcess, ANormalRunEndsWithZeroAndWritesItsLog) {
  TempDir home;
  RunResult r = runGame(home);
  EXPECT_EQ(0, r.exitCode) << r.output;
  // The per-user folder is named by company and app_name of the built-in
  // configuration.
  std::string log = readHostFile(
      platform::toHostPath(home.enginePath("data\\Fenwold\\Harbour Lights\\log\\game.log")));
  EXPECT_NE(std::string::npos, log.find("Play game")) << log;
  EXPECT_NE(std::string::npos, log.find("Exit from game.")) << log;
}

TEST(GameProcess, ASecondInstanceIsRefused) {
  TempDir home;
  // This process holds the instance lock in the same runtime folder.
  setenv("XDG_RUNTIME_DIR", home.host().c_str(), 1);
  platform::EventHandle first = platform::CreateEventA(true, false, "game instance");
  ASSERT_NE(nullptr, first);
  RunResult r = runGame(home);
  platform::CloseEvent(first);
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.output.find("Error\nOther application instance already run"))
      << r.output;
  // Nothing was written to any per-user folder.
  std::error_code ec;
  EXPECT_EQ(std::filesystem::recursive_directory_iterator(home.hostPath("data"), ec),
            std::filesystem::recursive_directory_iterator());
}
