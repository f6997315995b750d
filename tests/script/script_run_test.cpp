// The script host inside a whole run: a source that fails at load ends the
// start-up, and a delayed call waits for its frame even while the game is
// paused.
#include <gtest/gtest.h>

#include <algorithm>
#include "app/application.h"
#include "app/main_loop.h"
#include "tests/script/script_host.h"

namespace {

class ScriptRunTest : public ::testing::Test {
 protected:
  int run(const std::vector<std::pair<std::string, std::string>>& sources) {
    for (const auto& s : sources) scripts.add(s.first, s.second);
    app.scriptEngine->setResourceReader(&scripts);
    return app.run(nullptr, nullptr, "", 1);
  }

  RunSurroundings surroundings;  // before the application, gone after it
  MemoryScripts scripts;
  Application app;
};

size_t indexOf(const std::vector<std::string>& texts, const std::string& text) {
  return size_t(std::find(texts.begin(), texts.end(), text) - texts.begin());
}

TEST_F(ScriptRunTest, ASourceThatFailsAtLoadEndsTheStartUpWithCode2) {
  LogCapture log;
  const int code = run({{"a_good", "function game_start() end"},
                        {"bad", compileLua("local t = nil\nlocal x = t.field\n", "bad")}});
  EXPECT_EQ(2, code);
  const std::vector<std::string> texts = log.texts();
  const std::vector<std::string> chain = {
      "[bad]: a runtime error.: bad.lua:2: attempt to index local 't' (a nil value)",
      "Can't load script resource [bad]", "Cannot find script sources",
      "Can't initialize script engine", "Can't initialize engine resources"};
  size_t last = 0;
  for (const std::string& line : chain) {
    const size_t at = indexOf(texts, line);
    ASSERT_LT(at, texts.size()) << line << "\n" << ::testing::PrintToString(texts);
    EXPECT_GE(at, last) << line;
    last = at;
  }
  EXPECT_FALSE(log.has("Enter game loop mode"));
}

TEST_F(ScriptRunTest, ADelayedCallRunsInTheDrainOfTheFrameItsDelayEndsInWhilePaused) {
  // Every frame lasts 1/16 s. The script tick before frame k counts down the
  // time of frame k - 1, so a 230 ms delay queued by the start function ends
  // in the script tick of frame 5 (4/16 s have passed) and runs in its drain.
  int frame = 0;
  app.mainLoop->setStepTrace([&](const char* step) {
    const std::string s = step;
    if (s == "config") {
      ++frame;
      if (frame == 1) g_app->setPause(true);
      platform::test::advanceFakeClock(1.0 / 16.0);
    } else if (s == "drain") {
      logInfo("drain of frame %d", frame);
    }
  });
  LogCapture log;
  const int code = run({{"main",
                         "function game_start() sendEvent(230, 'later') end\n"
                         "function later() world:quitGame() end\n"}});
  EXPECT_EQ(0, code);
  const std::vector<std::string> texts = log.texts();
  const size_t quit = indexOf(texts, "Called exit from script");
  ASSERT_LT(quit, texts.size()) << ::testing::PrintToString(texts);
  const size_t drain5 = indexOf(texts, "drain of frame 5");
  ASSERT_LT(drain5, texts.size());
  EXPECT_LT(drain5, quit);
  EXPECT_EQ(texts.size(), indexOf(texts, "drain of frame 6"));
  EXPECT_TRUE(log.has("Pause [ON]"));
  EXPECT_EQ(5, frame);
}

}  // namespace
