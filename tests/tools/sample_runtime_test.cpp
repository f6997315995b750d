// The sample run-time root that the build makes: the engine runs on it and
// finds the packages that respack wrote beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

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
  TempDir home;
  std::string command = "XDG_DATA_HOME='" + home.hostPath("data") + "' XDG_RUNTIME_DIR='" +
                        home.host() + "' '" + runtimeDir() + "/bin/game' >/dev/null 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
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
  EXPECT_NE(std::string::npos, log.find("Called exit from script")) << log;
  EXPECT_EQ(std::string::npos, log.find("SCRIPT crashed")) << log;
}
