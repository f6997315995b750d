// The launch modes: what each one logs and which states it runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
      {LAUNCH_MODE_PLAY_GAME,
       {"Play game", "Enter game loop mode", "Exit from game", "Releasing game loop..."}},
      {LAUNCH_MODE_VIEW_MODEL, {"Game state 5 NOT implemented", "Enter game loop mode"}},
      {LAUNCH_MODE_VIEW_SCENE,
       {"View scene []", "Game state 6 NOT implemented", "Enter game loop mode"}},
      {LAUNCH_MODE_STILLFRAME, {"Game state 3 NOT implemented", "Enter game loop mode"}},
      {LAUNCH_MODE_PACKAGE_BUILD_SCENE,
       {"Game state 8 NOT implemented", "Releasing game loop..."}},
      // The first state that succeeds ends the chain (an unknown state
      // succeeds while the application is not being released).
      {LAUNCH_MODE_PACKAGE_BUILD_FROM_2, {"Game state 10 NOT implemented"}},
      {LAUNCH_MODE_PACKAGE_BUILD_FROM_4, {"Game state 12 NOT implemented"}},
      {LAUNCH_MODE_UNUSED_6, {"This game mode NOT IMPLEMENTED", "Releasing game loop..."}},
      {LAUNCH_MODE_INVALID, {"This game mode NOT IMPLEMENTED", "Releasing game loop..."}},
      {30, {"This game mode NOT IMPLEMENTED", "Releasing game loop..."}},
  };
  for (const Case& c : cases) {
    Application app;
    app.launchConfig->setLaunchMode(c.mode);
    app.mainLoop->setFrameLimit(2);  // modes without a start function pump until stopped
    LogCapture log;
    app.states.dispatchLaunchMode();
    size_t at = 0;
    for (const std::string& t : log.texts()) {
      if (at < c.expected.size() && t == c.expected[at]) ++at;
    }
    EXPECT_EQ(c.expected.size(), at) << "mode " << c.mode << " lacks " << c.expected[at];
  }
}

TEST_F(LaunchModeTest, ModesNameTheirStartFunctionFields) {
  Application app;
  app.paths->set(PATH_SAVED_GAME_NAME, "slot24");
  app.launchConfig->setLaunchMode(LAUNCH_MODE_SAVED_GAME);
  app.mainLoop->setFrameLimit(1);
  app.states.dispatchLaunchMode();
  EXPECT_EQ("slot24", app.saveGame->savedGameName);
}

TEST_F(LaunchModeTest, EachModeTakesItsGameCoreNameFromItsOwnSlot) {
  struct Case {
    int mode;
    std::string SaveGame::*field;
    PathSlot slot;
  } cases[] = {
      {LAUNCH_MODE_QUEST, &SaveGame::sceneName, PATH_QUEST_SCENE_NAME},
      {LAUNCH_MODE_QUEST_ALT, &SaveGame::sceneName, PATH_QUEST_SCENE_NAME},
      {LAUNCH_MODE_MODULE, &SaveGame::moduleName, PATH_MODULE_NAME},
      {LAUNCH_MODE_MODULE_ALT, &SaveGame::moduleName, PATH_MODULE_NAME},
      {LAUNCH_MODE_SAVED_GAME_ALT, &SaveGame::savedGameName, PATH_SAVED_GAME_NAME},
      {LAUNCH_MODE_STILLFRAME, &SaveGame::stillFrameName, PATH_STILLFRAME_NAME},
      {LAUNCH_MODE_VIEW_MODEL, &SaveGame::animationName, PATH_MODEL_NAME},
      {LAUNCH_MODE_VIEW_MODEL_ALT, &SaveGame::animationName, PATH_MODEL_NAME},
      {LAUNCH_MODE_VIEW_ANIMATION, &SaveGame::sceneName, PATH_SCENE_NAME},
      {LAUNCH_MODE_VIEW_SCENE_ALT, &SaveGame::sceneName, PATH_SCENE_NAME},
  };
  const PathSlot named[] = {PATH_QUEST_SCENE_NAME, PATH_MODEL_NAME,      PATH_STILLFRAME_NAME,
                            PATH_SCENE_NAME,       PATH_SAVED_GAME_NAME, PATH_MODULE_NAME};
  for (const Case& c : cases) {
    Application app;
    // A different text in every slot a mode could read.
    for (PathSlot slot : named) app.paths->set(slot, "text of " + std::to_string(int(slot)));
    app.launchConfig->setLaunchMode(c.mode);
    app.mainLoop->setFrameLimit(1);
    LogCapture log;
    app.states.dispatchLaunchMode();
    EXPECT_EQ(app.paths->get(c.slot), (*app.saveGame).*c.field) << "mode " << c.mode;
    EXPECT_FALSE(app.paths->get(c.slot).empty());
  }
}

TEST_F(LaunchModeTest, OnlyTheBuildModesSkipTheDevice) {
  LaunchConfig config;
  struct Case {
    int mode;
    bool flag0;
    bool flag1;
  } cases[] = {{LAUNCH_MODE_PLAY_GAME, false, false},
               {LAUNCH_MODE_PACKAGE_BUILD, true, true},
               {LAUNCH_MODE_PACKAGE_BUILD_FROM_4, true, true},
               {LAUNCH_MODE_PACKAGE_BUILD_SCENE, true, false},
               {LAUNCH_MODE_PACKAGE_BUILD_FROM_2, false, false}};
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
  EXPECT_EQ(LAUNCH_MODE_PLAY_GAME,
            app.launchConfig->parseCommandLine(nullptr, nullptr, "ignored", 1));
  EXPECT_EQ("test_app", app.paths->get(PATH_EXE_NAME));
  EXPECT_EQ(home.engine(), app.paths->get(PATH_APP_DATA));
  EXPECT_EQ("games\\game", app.paths->get(PATH_USER_FOLDER_NAME));  // names are kept in lower case
  EXPECT_EQ("en", app.paths->get(PATH_LANGUAGE));
  EXPECT_EQ("quicksave", app.paths->get(PATH_SAVED_GAME_NAME));
  EXPECT_EQ("main.qpr", app.paths->get(PATH_PROJECT_FILE));
  for (int slot : {PATH_QUEST_SCENE_NAME, PATH_EXPORT_NAME, PATH_SCENE_NAME}) {
    EXPECT_EQ("game", app.paths->get(slot)) << slot;
  }
  EXPECT_EQ(19u, app.paths->get(PATH_START_TIME).size());  // "YYYY-MM-DD hh-mm-ss"
  EXPECT_TRUE(log.has("Enter to game mode"));
  EXPECT_TRUE(log.contains("Executable launched from ["));
  EXPECT_EQ(LAUNCH_MODE_PLAY_GAME, app.launchConfig->launchMode());
}
