// The sample run-time root that the build makes: the engine runs on it and
// finds the packages that respack wrote beside it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "tests/script/script_host.h"
#include "tests/support/sample_root_copy.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"
#include "tools/respack/respack.h"

namespace {

// The run's log: "game.log" somewhere under the per-user folder.
std::string findLog(const std::string& dataHome) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataHome, ec)) {
    if (entry.path().filename() == "game.log") return readHostFile(entry.path().string());
  }
  return std::string();
}

// Runs a game executable with its per-user and runtime folders in `home`;
// the exit code, or -1 when it did not exit by itself (a signal or the
// time limit).
int runGame(const std::string& game, const TempDir& home) {
  std::string command = "timeout -s KILL 30 env XDG_DATA_HOME='" + home.hostPath("data") +
                        "' XDG_RUNTIME_DIR='" + home.host() + "' '" + game + "' >/dev/null 2>&1";
  int status = std::system(command.c_str());
  if (!WIFEXITED(status)) return -1;
  int code = WEXITSTATUS(status);
  return code == 137 || code == 124 ? -1 : code;
}

std::string runtimeDir() {
  const char* binary = std::getenv("ENGINE_TEST_BINARY");
  // Tests run in the build folder.
  return std::string(binary ? binary : ".") + "/runtime";
}

}  // namespace

TEST(SampleRuntime, HoldsTheRootMarkerTheEngineAndItsPackages) {
  std::string dir = runtimeDir();
  EXPECT_FALSE(readHostFile(dir + "/data.txt").empty());
  EXPECT_FALSE(readHostFile(dir + "/bin/game").empty());
  std::ostringstream out, err;
  ASSERT_TRUE(listPackage(dir + "/bin/game.dat", out, err)) << err.str();
  EXPECT_NE(std::string::npos, out.str().find("section .png@logo"));
  EXPECT_NE(std::string::npos, out.str().find("  logo offset "));
  EXPECT_NE(std::string::npos, out.str().find("section .lua@bin"));
}

TEST(SampleRuntime, TheEngineStartsAndEndsCleanlyOnIt) {
  // A copy of the root: the run writes its rain map into it.
  SampleRootCopy root;
  ASSERT_TRUE(root.ok()) << root.why();
  TempDir home;
  EXPECT_EQ(0, runGame(root.game(), home));
  std::string log = findLog(home.hostPath("data"));
  ASSERT_FALSE(log.empty());
  // No message about the packages or the loose files: they all load.
  EXPECT_EQ(std::string::npos, log.find("package")) << log;
  EXPECT_EQ(std::string::npos, log.find("external run-time game packages")) << log;
  EXPECT_EQ(std::string::npos, log.find("file resources database")) << log;
  EXPECT_NE(std::string::npos, log.find("Engine initialization done")) << log;
  // The start script ran, started its timer and ended the run from its handler.
  EXPECT_NE(std::string::npos, log.find("log():game_start: the sample game has started")) << log;
  EXPECT_NE(std::string::npos, log.find("log():timer [sample_quit] fired: quitting")) << log;
  // The start script loaded the scene "game" from its data file, with the
  // crates it places.
  EXPECT_NE(std::string::npos, log.find("Success load scene [game]")) << log;
  EXPECT_NE(std::string::npos, log.find("log():scene model 3: crate_far")) << log;
  EXPECT_EQ(std::string::npos, log.find("CRITICAL")) << log;
  // The shader package holds the programs the crates draw with.
  EXPECT_EQ(std::string::npos, log.find("Can't find shader")) << log;
  EXPECT_EQ(std::string::npos, log.find("Failed material")) << log;
  EXPECT_NE(std::string::npos, log.find("Called exit from script")) << log;
  EXPECT_EQ(std::string::npos, log.find("SCRIPT crashed")) << log;
  // The splash and the start script's image come from beside the engine.
  EXPECT_NE(std::string::npos, log.find("Import external texture [assets\\splash_screen.jpg]."))
      << log;
  EXPECT_NE(std::string::npos, log.find("log():sample logo imported: true")) << log;
}

TEST(SampleRuntime, AStartFunctionThatRaisesEndsTheProgramAsAFailedStart) {
  // A copy of the engine beside a package whose start function raises.
  TempDir root, source;
  const std::string chunk = compileLua(
      "function game_start()\n"
      "  log('game_start: about to fail')\n"
      "  error('the start went wrong', 0)\n"
      "end\n",
      "main");
  ASSERT_FALSE(chunk.empty());
  source.writeFile(".script.compiled/main.lua", chunk);
  source.writeFile(".shared/shaders_0050.sbin", fixedShaderContainer());
  std::ostringstream out, err;
  ASSERT_TRUE(buildPackages({source.host(), root.hostPath("bin"), "en", 0, ""}, out, err)) << err.str();
  root.writeFile("data.txt", "root");
  std::filesystem::copy_file(runtimeDir() + "/bin/game", root.hostPath("bin/game"));
  TempDir home;
  EXPECT_EQ(3, runGame(root.hostPath("bin/game"), home));
  const std::string log = findLog(home.hostPath("data"));
  ASSERT_FALSE(log.empty());
  EXPECT_NE(std::string::npos, log.find("log():game_start: about to fail")) << log;
  EXPECT_NE(std::string::npos, log.find("Lua [run game_start()] Exception: the start went wrong"))
      << log;
  EXPECT_NE(std::string::npos, log.find("Scene initialization SCRIPT crashed.")) << log;
  EXPECT_NE(std::string::npos, log.find("Release resources...")) << log;
}

TEST(SampleRuntime, MutatedPackagesNeitherCrashNorHangTheEngine) {
  // A copy of the engine beside a package of several files, some of them
  // compressed blocks.
  TempDir root, source;
  source.writeFile(".shared/data.sbin", std::string(4000, 'a'));
  source.writeFile(".sound/music/theme.ogg", "bbbbbbbbbbbbbbbbbbbb");
  source.writeFile(".texture/en/logo/logo.png", std::string(900, 'p') + "png");
  std::ostringstream out, err;
  ASSERT_TRUE(buildPackages({source.host(), root.hostPath("bin"), "en", 0, ""}, out, err)) << err.str();
  // The shader package the engine starts with, in the set-1 package that
  // the mutations leave alone.
  TempDir shaders;
  shaders.writeFile(".shared/shaders_0050.sbin", fixedShaderContainer());
  ASSERT_TRUE(buildPackages({shaders.host(), root.hostPath("bin"), "en", 1, ""}, out, err)) << err.str();
  root.writeFile("data.txt", "root");
  std::filesystem::copy_file(runtimeDir() + "/bin/game", root.hostPath("bin/game"));
  std::string good = readHostFile(root.hostPath("bin/game.dat"));
  ASSERT_FALSE(good.empty());
  std::mt19937 random(77);
  for (int round = 0; round < 25; ++round) {
    std::string bytes = good;
    for (int i = 0; i < 3 && !bytes.empty(); ++i) {
      size_t at = random() % bytes.size();
      if (random() % 5 == 0) bytes.resize(at);
      else bytes[at] = char(random());
    }
    root.writeFile("bin/game.dat", bytes);
    TempDir home;
    EXPECT_EQ(0, runGame(root.hostPath("bin/game"), home)) << "round " << round;
  }
}
