// A whole run with start scripts: the start function, a failed start, and the
// window's close paths answered by the scripts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/application.h"
#include "app/launch_config.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/script_engine.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"

namespace {

// Runs the application on in-memory Lua sources and checks how its start and its end depend on
// them. A source is stored under the name "main", the script engine reads it through
// MemoryScripts, and the exit code, final state and log tell the outcome: 0 for a normal end, 3
// for a failed start. The window tests use run() with a step trace, from which they post window
// messages in the middle of a run. The start tests build a fresh application for each source, or
// drive the engine and the states by hand.
class GameScriptsTest : public ::testing::Test {
 protected:

  // The reader must be set before app.run, which is when the source is needed. An empty trace is
  // not installed, so a test without one leaves the main loop as it is.
  int run(const std::string& source, const std::function<void(const char*)>& trace = nullptr) {
    scripts.add("main", source);
    app.scriptEngine->setResourceReader(&scripts);
    if (trace) app.mainLoop->setStepTrace(trace);
    return app.run(nullptr, nullptr, "", 1);
  }

  RunSurroundings surroundings;  // before the application, gone after it
  // The script engine is given this object's address, so it has to outlive the application; the
  // declaration order sees to that.
  MemoryScripts scripts;
  Application app;
};

}  // namespace

// The script counts the requests itself: the first sets closes to 1 and only logs, the second
// makes it 2 and calls quitGame. Closing the window therefore does not end the program unless the
// scripts decide so.
TEST_F(GameScriptsTest, ClosingTheWindowAsksTheScriptsWhichEndTheProgram) {
  LogCapture log;
  int frames = 0;
  int closedAt = -1;
  const int code = run(
      "closes = 0\n"
      "function game_start() msg('started') end\n"
      "function game_close_window()\n"
      "  closes = closes + 1\n"
      "  msg('asked to close ' .. closes)\n"
      "  if closes == 2 then world:quitGame() end\n"
      "end\n",
      [&](const char* step) {
        // The trace is called for several steps of a frame. Counting only "config" makes the
        // counter go up once per frame.
        if (std::string(step) != "config") return;
        ++frames;
        // Close at frames 2 and 5: the first request is only answered.
        if (frames == 2 || frames == 5) {
          // Posting puts the message in the window's queue, so it is handled when the loop next
          // reads messages and not inside this callback.
          platform::PostMessageA(g_mainWindow->handle(), platform::WM_CLOSE, 0, 0);
          if (closedAt < 0) closedAt = frames;
        }
      });
  EXPECT_EQ(0, code);
  EXPECT_EQ(2, log.count("Windows message close: Add script event game_close_window();"));
  EXPECT_TRUE(log.contains("asked to close 1"));
  EXPECT_TRUE(log.contains("asked to close 2"));
  EXPECT_TRUE(log.has("Called exit from script"));
  // Frames went on after the first close until the scripts ended the run.
  EXPECT_GE(frames, 5);
  EXPECT_TRUE(log.has("Release resources..."));
}

TEST_F(GameScriptsTest, AltF4RunsItsScriptFunctionWithinTheKeyMessage) {
  LogCapture log;
  int frames = 0;
  const int code = run(
      "function game_start() end\n"
      "function system_event_exit_alt_f4() msg('alt f4'); world:quitGame() end\n",
      [&](const char* step) {
        // The counter is raised only when the step is "config", because && skips its right side
        // otherwise. The comparison is true once, so one key message is posted.
        if (std::string(step) == "config" && ++frames == 2) {
          // Bit 29 of lParam is the context code of a key message, set while ALT is held down.
          // With it the F4 press reads as ALT+F4.
          platform::PostMessageA(g_mainWindow->handle(), platform::WM_SYSKEYDOWN, platform::VK_F4,
                                 platform::LPARAM(1) << 29);
        }
      });
  EXPECT_EQ(0, code);
  EXPECT_TRUE(log.contains("alt f4"));
  EXPECT_EQ(2, frames);  // no further frame: the exit came inside the key message
}

TEST_F(GameScriptsTest, AMissingOrFailingStartFunctionIsAFailedStart) {
  // Level 0 in error() keeps Lua from adding a position, so the logged text is exact, and error()
  // without arguments raises nil, which leaves no text to expect. In the last case "return
  // helper()" is a tail call: Lua drops the frame of game_start before helper raises, yet the
  // failure must still be reported for game_start.
  struct Case {
    const char* source;
    const char* logged;  // a message that tells why (nullptr: none checked)
  } cases[] = {
      {"function other() end\n", "Can't call undefined script function [game_start]"},
      {"function game_start() error('broken start', 0) end\n",
       "Lua [run game_start()] Exception: broken start <-- "},
      {"function game_start() error() end\n", "Lua [run game_start()] Exception: "},
      // A call from inside that went well does not cover the start's own error.
      {"function fine() end\n"
       "function game_start() call('fine') error('after the call', 0) end\n",
       "Lua [run game_start()] Exception: after the call <-- "},
      {"function game_start() return helper() end\n"
       "function helper() error('from a tail call', 0) end\n",
       "Lua [run game_start()] Exception: from a tail call"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Every case gets its own home and runtime directory, set before the application is built, so
    // nothing stored by one case reaches the next. The final 1 makes setenv replace the earlier
    // value.
    TempDir runHome;
    setenv("XDG_DATA_HOME", runHome.hostPath("data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runHome.host().c_str(), 1);
    // Declared before the application that reads from it, and so destroyed after it.
    MemoryScripts own;
    own.add("main", c.source);
    Application fresh;
    fresh.scriptEngine->setResourceReader(&own);
    LogCapture log;
    EXPECT_EQ(3, fresh.run(nullptr, nullptr, "", 1));
    EXPECT_TRUE(log.contains(c.logged)) << ::testing::PrintToString(log.texts());
    EXPECT_TRUE(log.has("Scene initialization SCRIPT crashed."));
    // A failed start still goes through the release of resources, but ends in its own state, apart
    // from the STATE_RELEASE of a normal end.
    EXPECT_EQ(STATE_RELEASE_FAILED, fresh.states.gameState);
    EXPECT_TRUE(log.has("Release resources..."));
    EXPECT_EQ(0, fresh.mainLoop->framesRun());
  }
}

// The error is raised below game_start and stopped there, once by call() and once by Lua's pcall.
// In both cases game_start goes on to quitGame, so the run must end with 0 although an error
// occurred during the start.
TEST_F(GameScriptsTest, AStartFunctionThatRanWellIsNotAFailedStartWhateverRaisedInside) {
  // The start function ends the run itself once it has done its work.
  const char* sources[] = {
      "function broken() error('unrelated', 0) end\n"
      "function game_start() call('broken') world:quitGame() end\n",
      "function broken() error('unrelated', 0) end\n"
      "function game_start() pcall(broken) world:quitGame() end\n",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    TempDir runHome;
    setenv("XDG_DATA_HOME", runHome.hostPath("data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runHome.host().c_str(), 1);
    MemoryScripts own;
    own.add("main", source);
    Application fresh;
    fresh.scriptEngine->setResourceReader(&own);
    LogCapture log;
    EXPECT_EQ(0, fresh.run(nullptr, nullptr, "", 1));
    EXPECT_TRUE(log.has("Called exit from script"));
    EXPECT_FALSE(log.has("Scene initialization SCRIPT crashed."))
        << ::testing::PrintToString(log.texts());
    EXPECT_EQ(STATE_RELEASE, fresh.states.gameState);
  }
}

// The engine is opened by hand instead of through run(), so that a script call can fail before the
// start function is reached.
TEST_F(GameScriptsTest, AnEarlierCallThatRaisedDoesNotFailTheStart) {
  scripts.add("main",
              "function broken() error('unrelated', 0) end\n"
              "function game_start() world:quitGame() end\n");
  app.scriptEngine->setResourceReader(&scripts);
  ASSERT_TRUE(app.scriptEngine->open());
  LogCapture log;
  // Some earlier call into the scripts raised and was reported.
  EXPECT_TRUE(app.scriptEngine->runFunction("broken"));
  // The failure mark must really be set at this point, otherwise the rest would not show that the
  // start ignores an old one.
  ASSERT_TRUE(app.scriptEngine->lastCallFailed());
  ASSERT_TRUE(log.contains("Lua [run broken()] Exception: unrelated <-- "));
  app.launchConfig->setLaunchMode(LAUNCH_MODE_PLAY_GAME);
  // Dispatching the launch mode calls game_start and enters the game loop, the part of a run in
  // which the old mark could be mistaken for a failed start.
  app.states.dispatchLaunchMode();
  EXPECT_TRUE(log.has("Enter game loop mode"));
  EXPECT_TRUE(log.has("Called exit from script"));
  EXPECT_FALSE(log.has("Scene initialization SCRIPT crashed."))
      << ::testing::PrintToString(log.texts());
  EXPECT_EQ(STATE_RELEASE, app.states.gameState);
}
