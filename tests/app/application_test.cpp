// The application object: member order, the start-up and release path, exit
// codes, the single-instance guard and the frame tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/app/script_run.h"
#include "tests/support/test_support.h"

namespace {

// Each test gets its own per-user and runtime folders.
class ApplicationTest : public ::testing::Test {
 protected:
  // The trace is static and would outlive the test. The lambdas that tests install capture locals
  // by reference, so it is cleared before another test can construct an Application and call into
  // dead variables.
  void TearDown() override { Application::setMemberTrace(nullptr); }
  RunSurroundings surroundings{10.0};
  // This is an alias for the folder owned by surroundings, not a second one, so files that run()
  // leaves behind can be looked up through it.
  const TempDir& home = surroundings.home;
};

// The names are compared as exact text and in sequence, so adding, renaming or moving a member of
// Application means editing this list and the deletion list together.
const std::vector<std::string> kCreationOrder = {
    "StartArguments",  "LaunchConfig",        "PathTable",
    "Log",             "ThisMainLoop",        "ThisMainWindow",
    "FileDatabase",    "ObjectRepository",    "GameSetup",
    "SaveGame",        "TimerCoreAPI",        "GameTime",
    "SkyDataManager",  "LightSetLibrary",     "ScriptEngine",
    "ScriptVariables", "SceneActionDataManager", "WaypointDataManager",
    "QuestDataManager", "QuestLogic",         "DialogDataManager",
    "InputSystem",     "SoundSystem",         "VideoSystem",
    "RenderCore",      "AnimationDataManagers", "PathGridDataManager",
    "ConfigStore"};

// This holds the same names as the creation list but is not its reverse. WaypointDataManager goes
// first although it is created eighteenth, and the log, main loop and main window go last although
// they are created early. Moving a member changes which others it can still use while it is
// destroyed.
const std::vector<std::string> kDeletionOrder = {
    "WaypointDataManager", "SceneActionDataManager", "LightSetLibrary", "SoundSystem",
    "GameTime",            "TimerCoreAPI",           "PathGridDataManager", "RenderCore",
    "AnimationDataManagers", "VideoSystem",          "SkyDataManager",   "DialogDataManager",
    "QuestDataManager",    "QuestLogic",             "ScriptEngine",     "ScriptVariables",
    "ObjectRepository",    "InputSystem",            "GameSetup",        "FileDatabase",
    "SaveGame",            "LaunchConfig",           "ConfigStore",      "StartArguments",
    "PathTable",           "Log",                    "ThisMainLoop",     "ThisMainWindow"};

}  // namespace

TEST_F(ApplicationTest, MembersAreCreatedAndDeletedInOrder) {
  std::vector<std::string> created, deleted;
  // Each event is a sign followed by the member's name. "+Log" adds "Log" to created, and an event
  // with any other first character goes to deleted.
  Application::setMemberTrace([&](const std::string& e) {
    (e[0] == '+' ? created : deleted).push_back(e.substr(1));
  });
  {
    // The application lives in an inner scope because its deletion events arrive only when it is
    // destroyed, which has to happen before the deleted list is compared.
    Application app;
    EXPECT_EQ(kCreationOrder, created);
    // The value -1 means that no exit has been requested yet, so 0 stays free to mean a normal
    // end.
    EXPECT_EQ(-1, app.exitCode);
    EXPECT_EQ("auto", app.cameras.cameraMask);
    EXPECT_EQ(CAMERA_MODE_OBSERVER, app.cameras.cameraMode);
    EXPECT_FLOAT_EQ(0.5f, app.cameraDefaults[0]);
    EXPECT_FLOAT_EQ(0.4f, app.cameraDefaults[8]);
    EXPECT_FLOAT_EQ(3000.0f, app.cameraDefaults[12]);
    EXPECT_EQ(&app, g_app);
  }
  EXPECT_EQ(kDeletionOrder, deleted);
  // The global pointer follows the object's lifetime: it is set once construction is done and is
  // null again after destruction.
  EXPECT_EQ(nullptr, g_app);
}

TEST_F(ApplicationTest, ANormalRunStartsPumpsAndReleasesInOrder) {
  LogCapture log;
  Application app;
  EXPECT_EQ(0, app.run(nullptr, nullptr, "", 1));
  std::vector<std::string> expected = {"Enter to game mode", "Engine initialization done",
                                       "Play game",          "Enter game loop mode",
                                       "Exit",               "Exit from game",
                                       "Releasing game loop...", "Release resources...",
                                       "Exit from game."};
  // This cursor matches a subsequence. It advances only when a log line equals the next expected
  // text, so unrelated lines may come between, but a missing or swapped line leaves it short of
  // the end.
  size_t at = 0;
  for (const std::string& text : log.texts()) {
    if (at < expected.size() && text == expected[at]) ++at;
  }
  // The message part is evaluated only on failure. The cursor is then below the size, so indexing
  // expected with it stays in range.
  EXPECT_EQ(expected.size(), at) << "missing or out of order: " << expected[at];
  // The subsequence match would accept a repeated line, so a second release is ruled out
  // separately.
  EXPECT_EQ(1, log.count("Release resources..."));
  EXPECT_EQ(0, app.exitCode);
  EXPECT_EQ(3, app.mainLoop->framesRun());
}

// The stamp of the program's file time, as ctime writes it without its line
// feed, between two rules of 44 dashes.
TEST_F(ApplicationTest, TheBuildStampLineHoldsNoLineFeedBeforeItsBracket) {
  LogCapture log;
  Application app;
  ASSERT_EQ(0, app.run(nullptr, nullptr, "", 1));
  const std::vector<std::string> texts = log.texts();
  // The prefix "Build from: [" is 13 characters long, which is also the offset at which the time
  // text starts further down.
  const auto stamp = std::find_if(texts.begin(), texts.end(), [](const std::string& text) {
    return text.compare(0, 13, "Build from: [") == 0;
  });
  // A failed search returns end(), so the test has to stop here before the iterator is
  // dereferenced.
  ASSERT_NE(texts.end(), stamp);
  // "Www Mmm dd hh:mm:ss yyyy" and the closing bracket, no line feed.
  ASSERT_EQ(13u + 24u + 1u, stamp->size()) << *stamp;
  EXPECT_EQ(']', stamp->back());
  EXPECT_EQ(std::string::npos, stamp->find('\n'));
  const std::string when = stamp->substr(13, 24);
  // In "Thu Dec 24 20:47:28 2026" the blanks fall at 3, 7, 10 and 19 and the colons at 13 and 16.
  // Checking positions instead of the text keeps the test independent of the program file's real
  // time.
  for (size_t at : {3, 7, 10, 19}) EXPECT_EQ(' ', when[at]) << when;
  for (size_t at : {13, 16}) EXPECT_EQ(':', when[at]) << when;
  // Both neighbours are read below, so the stamp may be neither the first nor the last line of the
  // log.
  ASSERT_NE(texts.begin(), stamp);
  ASSERT_NE(texts.end(), stamp + 1);
  EXPECT_EQ(std::string(44, '-'), *(stamp - 1));
  EXPECT_EQ(std::string(44, '-'), *(stamp + 1));
  EXPECT_EQ(0, log.count("GAME VERSION UNDEFINED"));
}

// The release runs "system_application_finished" at once as a call of its
// own label, which names it in the log lines of the call.
TEST_F(ApplicationTest, TheReleaseRunsTheFinishedFunctionUnderItsLabel) {
  LogCapture log;
  MemoryScripts scripts;
  Application app;
  // The finishing function raises an error on purpose: the error line carries the label of the
  // call, which makes the label visible. The run still returns 0, so a script error during release
  // does not change the exit code.
  EXPECT_EQ(0, runStartScript(app, scripts,
                              "function game_start() end\n"
                              "function system_application_finished()\n"
                              "  error('closing down')\n"
                              "end\n",
                              1, 0.02));
  EXPECT_TRUE(log.contains(
      "Exception Application Finished (No video)(system_application_finished();): "));
  EXPECT_TRUE(log.contains("closing down"));
  // This would be the name of a call run without a label of its own.
  EXPECT_FALSE(log.contains("Lua [run system_application_finished()]"));
}

TEST_F(ApplicationTest, TheLogFileLandsInThePerUserFolder) {
  {
    // The log file is read only after this scope has destroyed the application and with it the
    // log.
    Application app;
    ASSERT_EQ(0, app.run(nullptr, nullptr, "", 1));
  }
  // The per-user folder is named by company and app_name of the built-in
  // configuration.
  std::string log = readHostFile(
      platform::toHostPath(home.enginePath("data\\Fenwold\\Harbour Lights\\log\\test_app.log")));
  ASSERT_FALSE(log.empty());
  // Position 0 is required, so nothing may be written to the file ahead of this header line.
  EXPECT_EQ(0u, log.find("Source from ["));
  EXPECT_NE(std::string::npos, log.find(" Info     | Release resources...\r\n"));
}

TEST_F(ApplicationTest, ASecondInstanceIsRefusedWithoutTouchingTheFirst) {
  // Holding the named event plays the part of a first running instance, which run() detects by
  // that name.
  platform::EventHandle first = platform::CreateEventA(true, false, "game instance");
  ASSERT_NE(nullptr, first);
  // The box counter is shared by the whole test program, so only its growth by one is checked.
  int boxes = platform::test::messageBoxCount();
  {
    Application app;
    EXPECT_EQ(1, app.run(nullptr, nullptr, "", 1));
  }
  EXPECT_EQ(boxes + 1, platform::test::messageBoxCount());
  EXPECT_EQ("Error", platform::test::lastMessageBox().caption);
  EXPECT_EQ("Other application instance already run", platform::test::lastMessageBox().text);
  // Nothing was written to any per-user folder.
  std::error_code ec;
  // With an error code argument, a folder that cannot be opened gives the end iterator instead of
  // an exception. The comparison therefore holds both for a missing data folder and for an empty
  // one.
  EXPECT_EQ(std::filesystem::recursive_directory_iterator(home.hostPath("data"), ec),
            std::filesystem::recursive_directory_iterator());
  platform::CloseEvent(first);
}

TEST_F(ApplicationTest, AFrameThatThrowsEndsThePumpWithAFailureCode) {
  LogCapture log;
  Application app;
  // The step name arrives as a C string, and wrapping it in std::string compares the text and not
  // the pointers. The throw comes in the middle of a frame, after earlier steps have run.
  app.mainLoop->setStepTrace([](const char* step) {
    if (std::string(step) == "input") throw std::runtime_error("frame broke");
  });
  EXPECT_EQ(kExitFailure, app.run(nullptr, nullptr, "", 1));
  EXPECT_TRUE(log.has("Exception at main loop"));
  EXPECT_TRUE(log.contains("frame broke"));
  // The release path must still run after the pump has failed.
  EXPECT_TRUE(log.has("Release resources..."));
}

TEST_F(ApplicationTest, ExitWithANegativeCodeKeepsTheProgramRunning) {
  Application app;
  // A negative code is stored, but it equals the "not requested" value, so the pump has no reason
  // to stop. The code 2 below is stored as well and also starts closing the window.
  app.exit(-1);
  EXPECT_EQ(-1, app.exitCode);
  app.exit(2);
  EXPECT_EQ(2, app.exitCode);
  EXPECT_TRUE(app.mainWindow->isClosing());
}

TEST_F(ApplicationTest, PauseSetsTheFlagAndTheGameClock) {
  LogCapture log;
  Application app;
  EXPECT_FALSE(app.setPause(true));
  EXPECT_TRUE(app.flags & APP_FLAG_PAUSE);
  EXPECT_EQ(1, app.gameTime->pause);
  EXPECT_TRUE(log.has("Pause [ON]"));
  app.setPause(false);
  EXPECT_FALSE(app.flags & APP_FLAG_PAUSE);
  EXPECT_EQ(0, app.gameTime->pause);
}

TEST_F(ApplicationTest, TheFailedReleaseStateSticks) {
  LogCapture log;
  Application app;
  // Once the failed state is set, neither a later release request nor a state without an
  // implementation may replace it.
  app.mainLoop->runState(STATE_RELEASE_FAILED);
  app.mainLoop->runState(STATE_RELEASE);
  EXPECT_EQ(STATE_RELEASE_FAILED, app.states.gameState);
  EXPECT_EQ(2, log.count("Release resources..."));  // each request still releases
  app.mainLoop->runState(STATE_VIEW_ANIMATION);
  EXPECT_TRUE(log.has("Game state 7 NOT implemented"));
  EXPECT_EQ(STATE_RELEASE_FAILED, app.states.gameState);
}

TEST_F(ApplicationTest, TheFrameTickRunsItsStepsInOrder) {
  Application app;
  std::vector<std::string> steps;
  app.mainLoop->setStepTrace([&](const char* s) { steps.push_back(s); });
  // This first tick sets the starting point of the game clock, so that the 0.12 s added next is
  // the time the frame sees.
  app.gameTime->tick();
  platform::test::advanceFakeClock(0.12);
  app.mainLoop->tick();
  // 0.12 s at the default 20 steps per second: three simulation steps. No
  // scene is current and the camera mode is not Stillframe: nothing is drawn.
  std::vector<std::string> expected = {
      "config", "clocks", "input", "timers", "scene-timers", "sound", "stillframe",
      "waypoint-links", "scene-finish", "motion", "animation", "motion", "animation",
      "motion", "animation", "age-resources", "drain"};
  EXPECT_EQ(expected, steps);

  steps.clear();
  app.cameras.cameraMode = CAMERA_MODE_STILLFRAME;
  app.mainLoop->tick();
  // The size is unsigned, so without this check size() - 2 would wrap around on a shorter list.
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ("render", steps[steps.size() - 2]);
  EXPECT_EQ("present", steps.back());

  // Bit 4 of the flags forces the Player mode: no drawing without a scene.
  steps.clear();
  // The camera mode is still Stillframe from the part above, so a frame that ends with "drain"
  // shows that the flag overrides it.
  app.flags |= APP_FLAG_FORCE_PLAYER_CAMERA;
  app.mainLoop->tick();
  EXPECT_EQ("drain", steps.back());
}

namespace {
int g_idleSleeps = 0;
// Only sleeps of 250 ms, the pump's wait while inactive, are counted. The third one replaces the
// exit code -1 with 0, which ends a loop that would otherwise never return.
void countIdleSleeps(uint32_t ms) {
  // Stop the pump without marking the window as closing (which would make it
  // count as active and run one more frame).
  if (ms == 250 && ++g_idleSleeps == 3) g_app->exitCode = 0;
}
}  // namespace

TEST_F(ApplicationTest, NoFramesRunWhileTheWindowIsInactiveButMessagesAreDispatched) {
  Application app;
  ASSERT_TRUE(app.mainWindow->create());
  app.mainWindow->setStartupMode(false);
  platform::test::activate(app.mainWindow->handle(), false);
  // Creating and deactivating the window may leave messages behind. Emptying the queue makes the
  // one posted next the only message the pump starts with.
  platform::test::clearMessageQueue();
  platform::PostMessageA(app.mainWindow->handle(), platform::WM_USER, 0, 0);
  int steps = 0;
  app.mainLoop->setStepTrace([&](const char*) { ++steps; });
  g_idleSleeps = 0;
  platform::test::setSleepHook(countIdleSleeps);
  app.mainLoop->pumpMessages();
  // The hook uses g_app, so it must be gone before this application is destroyed.
  platform::test::setSleepHook(nullptr);
  EXPECT_EQ(3, g_idleSleeps);
  EXPECT_EQ(0, steps);
  EXPECT_EQ(0, platform::test::queuedMessageCount());  // dispatched while inactive
  app.mainWindow->setStartupMode(true);
}
