// The file database in the program's start-up: packages beside the
// executable, and the end of the start-up when one cannot be read.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/application.h"
#include "files/file_database.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/files/package_fixture.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"

namespace {

// Runs the application's whole start-up against temporary folders and judges it by its return code
// and its log. The fixture prepares the environment, a fake clock and a package, then sets the
// module's file name so that the executable appears to sit beside that package. The tests must do
// any further preparation, such as denying a file, before they call run. The module name, the
// denied files and the clock outlast a single test, so TearDown resets them.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", home.hostPath("data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.host().c_str(), 1);
    platform::test::installFakeClock(10.0);
    root.writeFile("data.txt", "run-time root\n");
    // The script quits the game as soon as it starts, so a successful run comes back to the test.
    root.writeFile("bin/game.dat", makePackage({{".lua@bin",
                                                 {{"main", "function game_start() world:quitGame() end"}}},
                                                shaderPackageSection()}));
    platform::test::setModuleFileName(root.enginePath("bin/game"));
  }
  void TearDown() override {
    platform::test::setModuleFileName("");
    platform::test::clearDeniedFiles();
    platform::test::removeFakeClock();
  }
  TempDir home;
  TempDir root;
};

// True when `expected` appear in this order among the log's texts.
::testing::AssertionResult inOrder(const LogCapture& log, const std::vector<std::string>& expected) {
  size_t at = 0;
  for (const std::string& text : log.texts()) {
    if (at < expected.size() && text == expected[at]) ++at;
  }
  if (at == expected.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing or out of order: " << expected[at];
}

}  // namespace

TEST_F(StartupTest, ThePackagesBesideTheExecutableAreLoaded) {
  LogCapture log;
  Application app;
  EXPECT_EQ(0, app.run(nullptr, nullptr, "", 1));
  EXPECT_FALSE(log.contains("package"));
  EXPECT_FALSE(log.contains("file resources database"));
  ASSERT_NE(nullptr, app.fileDatabase);
  EXPECT_TRUE(app.fileDatabase->isReady());
  EXPECT_NE(0u, app.fileDatabase->findFile(".lua", "main", "bin"));
}

TEST_F(StartupTest, AnUnreadablePackageEndsTheStartUpWithCode1) {
  std::string package = root.enginePath("bin/game.dat");
  platform::test::denyFileAccess(package);
  LogCapture log;
  Application app;
  EXPECT_EQ(1, app.run(nullptr, nullptr, "", 1));
  // The failure is reported from the inside out: the file first, then the package build, the
  // database and the system resources.
  EXPECT_TRUE(inOrder(log, {"Can't open package [" + package + "] file",
                            "Fail to build data packages DB",
                            "Can't initialize game file resources database",
                            "Can't initialize system resources"}));
  EXPECT_FALSE(log.has("Engine initialization done"));
}
