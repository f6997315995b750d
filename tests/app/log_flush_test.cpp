// The log file of a whole run: the lines of each frame are in the file when
// the next frame starts, and a run that ends through the application's
// release leaves every message of the run in the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_loop.h"
#include "core/log.h"
#include "platform/files.h"
#include "tests/support/test_support.h"

namespace {

class LogFlushTest : public ::testing::Test {
 protected:
  RunSurroundings surroundings{10.0};
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + 2;
  }
  return lines;
}

std::string logFileOf(const Application& app) {
  return readHostFile(platform::toHostPath(app.log->outputPath()));
}

// Every message the capture saw, in order, is a line of the file (after its
// three opening lines): the time stamp, the level's label and the text.
void expectEveryMessageInTheFile(const LogCapture& capture, const std::string& file) {
  std::vector<std::string> lines = linesOf(file);
  ASSERT_GE(lines.size(), 3u);
  ASSERT_EQ(lines.size() - 3, capture.messages().size());
  for (size_t i = 0; i < capture.messages().size(); ++i) {
    const LogMessage& m = capture.messages()[i];
    const std::string& line = lines[3 + i];
    ASSERT_GT(line.size(), 20u) << line;
    EXPECT_EQ(line.substr(20), std::string(Log::levelLabel(m.level)) + " " +
                                   (m.hasText ? m.text : "INVALID MESSAGE (EXCEPTION)"))
        << i;
  }
}

}  // namespace

TEST_F(LogFlushTest, AFramesLinesAreInTheFileWhenTheNextFrameStarts) {
  Application app;
  int frame = 0;
  std::vector<std::string> missing;
  app.mainLoop->setStepTrace([&](const char* step) {
    const std::string s = step;
    if (s == "config" && frame > 0) {
      // The first step of a frame: the last frame's line is in the file.
      std::string previous = " Info     | frame " + std::to_string(frame) + " was here\r\n";
      if (logFileOf(app).find(previous) == std::string::npos) missing.push_back(previous);
    }
    if (s == "clocks") ++frame;
    if (s == "drain") logInfo("frame %d was here", frame);
  });
  ASSERT_EQ(0, app.run(nullptr, nullptr, "", 1));
  EXPECT_EQ(3, frame);
  EXPECT_EQ(missing, std::vector<std::string>{});
}

TEST_F(LogFlushTest, ARunThatEndsThroughReleaseLeavesEveryMessageInTheFile) {
  LogCapture capture;
  std::string path;
  {
    Application app;
    ASSERT_EQ(0, app.run(nullptr, nullptr, "", 1));
    path = platform::toHostPath(app.log->outputPath());
    ASSERT_TRUE(capture.has("Exit from game."));
    SCOPED_TRACE("when the run returns");
    expectEveryMessageInTheFile(capture, readHostFile(path));
    // Lines logged after the run are written when the application ends.
    logInfo("after the run %d", 1);
  }
  SCOPED_TRACE("after the application ended");
  expectEveryMessageInTheFile(capture, readHostFile(path));
  EXPECT_TRUE(capture.has("after the run 1"));
}
