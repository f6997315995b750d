// The launch modes: what each one logs and which states it runs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/application.h"
#include "app/launch_config.h"
#include "app/main_loop.h"
#include "core/path_table.h"
#include "platform/clock.h"
#include "tests/support/test_support.h"
#include "world/save_game.h"

namespace {

class LaunchModeTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::test::installFakeClock(1.0); }
  void TearDown() override { platform::test::removeFakeClock(); }
};

}  // namespace

TEST_F(LaunchModeTest, EachModeRunsItsStates) {
  struct Case {
    int mode;
    std::vector<std::string> expected;  // in order
  } cases[] = {
      {11, {"Play game", "Enter game loop mode", "Exit from game", "Releasing game loop..."}},
      {0, {"Game state 5 NOT implemented", "Enter game loop mode"}},
      {4, {"View scene []", "Game state 6 NOT implemented", "Enter game loop mode"}},
      {17, {"Game state 3 NOT implemented", "Enter game loop mode"}},
      {19, {"Game state 8 NOT implemented", "Releasing game loop..."}},
      // The first state that succeeds ends the chain (an unknown state
      // succeeds while the application is not being released).
      {22, {"Game state 10 NOT implemented"}},
      {24, {"Game state 12 NOT implemented"}},
      {6, {"This game mode NOT IMPLEMENTED", "Releasing game loop..."}},
      {30, {"This game mode NOT IMPLEMENTED", "Releasing game loop..."}},
  };
  for (const Case& c : cases) {
    Application app;
    app.launchConfig->setLaunchMode(c.mode);
    app.mainLoop->setFrameLimit(2);  // modes without a start function pump until stopped
    LogCapture log;
    app.dispatchLaunchMode();
    size_t at = 0;
    for (const std::string& t : log.texts()) {
      if (at < c.expected.size() && t == c.expected[at]) ++at;
    }
    EXPECT_EQ(c.expected.size(), at) << "mode " << c.mode << " lacks " << c.expected[at];
  }
}

TEST_F(LaunchModeTest, ModesNameTheirStartFunctionFields) {
  Application app;
  app.paths->set(24, "slot24");
  app.launchConfig->setLaunchMode(16);
  app.mainLoop->setFrameLimit(1);
  app.dispatchLaunchMode();
  EXPECT_EQ("slot24", app.saveGame->savedGameName);
}

TEST_F(LaunchModeTest, OnlyTheBuildModesSkipTheDevice) {
  LaunchConfig config;
  struct Case {
    int mode;
    bool flag0;
    bool flag1;
  } cases[] = {{11, false, false}, {13, true, true}, {24, true, true}, {19, true, false}};
  for (const Case& c : cases) {
    config.setLaunchMode(c.mode);
    EXPECT_EQ(c.flag0, config.isPackageBuild()) << c.mode;
    EXPECT_EQ(c.flag1, config.skipsReleaseScript()) << c.mode;
  }
}

TEST(LaunchConfig, ParsingTheCommandLineSetsTheBasePaths) {
  TempDir home;
  setenv("XDG_DATA_HOME", home.host().c_str(), 1);
  Application app;
  LogCapture log;
  EXPECT_EQ(11, app.launchConfig->parseCommandLine(nullptr, nullptr, "ignored", 1));
  EXPECT_EQ("test_app", app.paths->get(0));
  EXPECT_EQ(home.engine(), app.paths->get(3));
  EXPECT_EQ("games\\game", app.paths->get(4));  // names are kept in lower case
  EXPECT_EQ("en", app.paths->get(22));
  EXPECT_EQ("quicksave", app.paths->get(24));
  EXPECT_EQ("main.qpr", app.paths->get(19));
  for (int slot : {5, 6, 11}) EXPECT_EQ("game", app.paths->get(slot));
  EXPECT_EQ(19u, app.paths->get(41).size());  // "YYYY-MM-DD hh-mm-ss"
  EXPECT_TRUE(log.has("Enter to game mode"));
  EXPECT_TRUE(log.contains("Executable launched from ["));
  EXPECT_EQ(11, app.launchConfig->launchMode());
}
