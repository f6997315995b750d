// The game program as a person runs it: a normal run ends with 0, and a
// second copy started while one runs is refused.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"

namespace {

struct RunResult {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

// `streams` says what of the program's output is read ("2>&1": both;
// "2>&1 >/dev/null": standard error alone). `root` is written into the
// program folder before the run (files by relative path).
RunResult runGame(const TempDir& home, const char* streams = "2>&1",
                  const std::vector<std::pair<std::string, std::string>>& root = {},
                  const std::string& environment = std::string()) {
  // The game in a program folder of its own, beside the shader package its
  // shader device loads.
  TempDir program;
  std::string game = placeGameWithShaders(program);
  for (const auto& file : root) program.writeFile(file.first, file.second);
  std::string command = environment + "XDG_DATA_HOME='" + home.hostPath("data") +
                        "' XDG_RUNTIME_DIR='" + home.host() + "' '" + game + "' " + streams;
  const ShellRun run = runShell(command);
  RunResult r;
  r.exitCode = run.code;
  r.output = run.output;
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
  // The platform's backend, chosen before the log exists, is named in it once.
  const size_t choice = log.find("Platform backend: ");
  EXPECT_NE(std::string::npos, choice) << log;
  EXPECT_EQ(std::string::npos, log.find("Platform backend: ", choice + 1)) << log;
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

TEST(GameProcess, AFailedStartNamesItsResultAndLogOnStandardError) {
  TempDir home;
  // A run-time root whose game package is not a package, so the shader
  // package is missing too, on the software device, which has shaders and
  // needs them (a device without shaders never looks for the package).
  RunResult r = runGame(home, "2>&1 >/dev/null", {{"data.txt", ""}, {"bin/game.dat", "garbage"}},
                        "ENGINE_D3D9=software ");
  EXPECT_EQ(1, r.exitCode) << r.output;
  const std::string logPath = platform::toHostPath(
      home.enginePath("data\\Fenwold\\Harbour Lights\\log\\game.log"));
  // One line, naming the result and the log in the host's form.
  ASSERT_FALSE(r.output.empty());
  EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << r.output;
  EXPECT_EQ(0u, r.output.find("game: exit result 1 (")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("the log is " + logPath + "\n")) << r.output;
  // The log itself says why.
  EXPECT_NE(std::string::npos, readHostFile(logPath).find("Can't initialize system resources"));
}

// The options name a video adapter the machine does not have: the start
// fails as any failed device choice does, and the log names the option.
TEST(GameProcess, AnAdapterThatDoesNotExistIsNamedInTheLog) {
  for (const char* device : {"", "ENGINE_D3D9=software "}) {
    for (const char* adapter : {"1", "7"}) {
      SCOPED_TRACE(std::string(device) + "adapter " + adapter);
      TempDir home;
      home.writeFile("data/fenwold/harbour lights/setup.ini",
                     std::string("[video]\r\nadapter = ") + adapter + "\r\n");
      RunResult r = runGame(home, "2>&1 >/dev/null", {}, device);
      EXPECT_EQ(1, r.exitCode) << r.output;
      const std::string log = readHostFile(platform::toHostPath(
          home.enginePath("data\\Fenwold\\Harbour Lights\\log\\game.log")));
      EXPECT_NE(std::string::npos,
                log.find(std::string("No video adapter ") + adapter +
                         " (option adapter of section video): the adapters are 0 to 0"))
          << log;
      EXPECT_NE(std::string::npos, log.find("Can't initialize system resources")) << log;
    }
  }
}

// A game with no "data.txt" in any folder above it has no game to run: a
// failed engine start, said on standard error as the other failures are.
TEST(GameProcess, AGameWithoutARunTimeRootIsAFailedStart) {
  TempDir home;
  TempDir program;
  const std::string game = program.hostPath("bin/game");
  std::error_code ec;
  std::filesystem::create_directories(program.hostPath("bin"), ec);
  std::filesystem::copy_file(std::string(testBinaryDir()) + "/bin/game", game, ec);
  ASSERT_FALSE(ec) << ec.message();
  // The shader device would look for its shader package under the root,
  // the fixed-function one needs nothing of it: both say what is missing.
  for (const char* shaders : {"", "ENGINE_D3D9_SHADERS=0 "}) {
    SCOPED_TRACE(shaders);
    const std::string command = std::string(shaders) + "XDG_DATA_HOME='" +
                                home.hostPath("data") + "' XDG_RUNTIME_DIR='" + home.host() +
                                "' '" + game + "' 2>&1 >/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string output;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(2, WEXITSTATUS(status)) << output;
    const std::string logPath = platform::toHostPath(
        home.enginePath("data\\Fenwold\\Harbour Lights\\log\\game.log"));
    EXPECT_EQ("game: exit result 2 (the engine resources could not be initialised); the log is " +
                  logPath + "\n",
              output);
    const std::string log = readHostFile(logPath);
    EXPECT_NE(std::string::npos,
              log.find("No run-time root: no folder above the game's holds \"data.txt\""))
        << log;
    EXPECT_NE(std::string::npos, log.find("Can't initialize engine resources")) << log;
    EXPECT_EQ(std::string::npos, log.find("render engine initialization failed")) << log;
    EXPECT_EQ(std::string::npos, log.find("Can't initialize system resources")) << log;
  }
}

TEST(GameProcess, ANormalRunWritesNothingToStandardError) {
  TempDir home;
  RunResult r = runGame(home, "2>&1 >/dev/null");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("", r.output);
}

// Without an OpenGL context (SDL's video driver cannot start), the game's
// automatic choice falls back to the software device and plays on, and a
// forced OpenGL device fails the device creation and so the start-up; each
// says why in one log line.
TEST(GameProcess, WithoutAnOpenGLContextOneLineSaysWhichDeviceAndWhy) {
  const struct {
    const char* what;
    const char* environment;
    int exitCode;
    const char* why;
    const char* after;
  } cases[] = {
      {"the automatic choice", "env -u ENGINE_D3D9 SDL_VIDEODRIVER=no-such-driver ", 0,
       "The OpenGL device cannot be made (SDL video: ",
       "Found Video accelerator: [Software Rasteriser Display Adapter]"},
      {"a forced OpenGL device", "ENGINE_D3D9=opengl SDL_VIDEODRIVER=no-such-driver ", 1,
       "ENGINE_D3D9=opengl: the OpenGL device cannot be made: SDL video: ",
       "Can't initialize video device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home;
    RunResult r = runGame(home, ">/dev/null 2>&1", {}, c.environment);
    EXPECT_EQ(c.exitCode, r.exitCode);
    const std::string log = readHostFile(
        platform::toHostPath(home.enginePath("data\\Fenwold\\Harbour Lights\\log\\game.log")));
    int saying = 0;
    for (size_t at = log.find("cannot be made"); at != std::string::npos;
         at = log.find("cannot be made", at + 1)) {
      ++saying;
    }
    EXPECT_EQ(1, saying) << log;
    const size_t why = log.find(c.why);
    EXPECT_NE(std::string::npos, why) << log;
    EXPECT_NE(std::string::npos, log.find(c.after, why == std::string::npos ? 0 : why)) << log;
  }
}
