// The sample's intro movie in a whole run on the fake clock: the menu's item
// "menu:movie" shows ":intro" (intro.flash from anim.dat), which binds its
// engine texture "intro_swf_000", tells the game "movie_started" through
// "quest_flash_cmd" on its first frame, and stops on its last: the item's
// onPlay and onStop handlers log in that order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "render/render_core.h"
#include "render/texture_manager.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/support/test_support.h"

namespace {

int sftFind(const std::vector<std::string>& texts, const std::string& part, size_t from = 0) {
  for (size_t i = from; i < texts.size(); ++i) {
    if (texts[i].find(part) != std::string::npos) return int(i);
  }
  return -1;
}

TEST(SampleFlash, TheMenuMovieBindsItsTextureCallsTheGameAndStops) {
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  LogCapture log;
  Application app;
  bool textureHeld = false;
  const SampleRun run = runSampleOnFakeClock(app, nullptr, [&] {
    if (textureHeld || !app.renderCore || !app.renderCore->textureManager) return;
    textureHeld = app.renderCore->textureManager->findHandler("intro_swf_000") != nullptr;
  });
  EXPECT_EQ(0, run.result);
  const std::vector<std::string> texts = log.texts();
  const std::string all = ::testing::PrintToString(texts);

  EXPECT_TRUE(textureHeld) << all;
  const int play = sftFind(texts, "log():intro onPlay");
  ASSERT_GE(play, 0) << all;
  // The first frame's game("movie_started"): four texts, the missing ones
  // empty, as the start script's handler logs them (the built-in
  // configuration keeps the script call log off).
  const int call = sftFind(texts, "log():quest_flash_cmd(movie_started, , , )");
  EXPECT_GE(call, 0) << all;
  const int stop = sftFind(texts, "log():intro onStop", size_t(play));
  EXPECT_GT(stop, play) << all;
  EXPECT_LT(call, stop) << all;

  for (const LogMessage& message : log.messages()) {
    EXPECT_EQ(std::string::npos, message.text.find("Can't open FLASH resource file"))
        << message.text;
    EXPECT_EQ(std::string::npos, message.text.find("Flash: can't open movie")) << message.text;
    EXPECT_EQ(std::string::npos, message.text.find("[intro_swf_000]: Not found")) << message.text;
    if (message.level == LOG_ERROR) {
      EXPECT_NE(0u, message.text.rfind("GAMESWF: ", 0)) << message.text;
    }
  }
}

}  // namespace
