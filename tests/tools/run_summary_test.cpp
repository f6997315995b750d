// What run-game.sh prints of a run's log (tools/run-summary.sh): the lines
// the story file names, and the errors that no "expected refusal" line
// announced, one announcement to a run of error lines; an earlier run's log
// is never taken for this run's. And the sample's own good run, summed up,
// leaves run-game.sh under 60 lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sample_root_copy.h"
#include "tests/support/test_support.h"

namespace {

ShellRun summarise(const std::string& log, const std::string& patterns,
                     const std::string& options = "") {
  const std::string script = std::string(testSourceDir()) + "/tools/run-summary.sh";
  return runShell("bash " + shellQuoted(script) + " " + options + " " + shellQuoted(log) + " " +
                    shellQuoted(patterns) + " 2>/dev/null");
}

// A log line as the log writes it.
std::string line(const char* level, const std::string& text) {
  std::string label = level;
  label.resize(8, ' ');
  return "2026-12-25 20-57-51  " + label + " | " + text + "\r\n";
}

int lineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

}  // namespace

TEST(RunSummary, StoryLinesAndTheErrorsNoRefusalAnnounced) {
  TempDir dir;
  dir.writeFile("story.txt",
                "# comments and blank lines are no patterns\n\n^log\\(\\):chapter \nSUCCESS\r\n");
  std::string log = "Source from [x]\r\n\r\n\r\n";
  log += line("Info", "log():chapter one");
  log += line("Info", "Allocated sound buffer [theme]");
  log += line("Info", "log():expected refusal: a door that is locked");
  log += line("Info", "log():trying the door");
  // One run of error lines answers one announcement, however long.
  log += line("Error", "Door [front] is locked");
  log += line("Error", "Door [front]: no key");
  log += "  a line that continues the message above\r\n";
  log += line("Info", "log():chapter two");
  log += line("Error", "Can't find the lamp");  // nothing announced it
  log += line("Info", "--- SUCCESS LOADED GAME [slot1] ---");
  log += line("SysError", "Ignore broken save file [x]");
  log += line("Warning", "a warning is no error");
  log += line("Info", "log():expected refusal: two more");
  log += line("Info", "log():expected refusal: announced twice");
  log += line("Error", "first refusal");
  log += line("Info", "log():between them");
  log += line("Error", "second refusal");
  log += line("Info", "log():chapter three");
  dir.writeFile("game.log", log);
  const ShellRun summary = summarise(dir.hostPath("game.log"), dir.hostPath("story.txt"));
  EXPECT_EQ(0, summary.code);
  EXPECT_EQ(
      "run-game: the story:\n"
      "  log():chapter one\n"
      "  log():chapter two\n"
      "  --- SUCCESS LOADED GAME [slot1] ---\n"
      "  log():chapter three\n"
      "run-game: errors that no expected refusal announces (4 provoked on purpose are left "
      "out):\n"
      "  Error | Can't find the lamp\n"
      "  SysError | Ignore broken save file [x]\n",
      summary.output);
}

TEST(RunSummary, ARunWithoutStrayErrorsSaysSoAndManyAreCut) {
  TempDir dir;
  dir.writeFile("story.txt", "^log\\(\\):\n");
  std::string quiet = line("Info", "log():expected refusal: one") + line("Error", "refused") +
                      line("Info", "log():the end");
  dir.writeFile("quiet.log", quiet);
  EXPECT_EQ("run-game: the story:\n"
            "  log():expected refusal: one\n"
            "  log():the end\n"
            "run-game: no error but the refusals the story provokes on purpose (1 lines)\n",
            summarise(dir.hostPath("quiet.log"), dir.hostPath("story.txt")).output);
  // Errors apart from each other, far more than a person reads.
  std::string noisy;
  for (int i = 0; i < 30; ++i) {
    noisy += line("Error", "missing texture " + std::to_string(i)) + line("Info", "frame");
  }
  dir.writeFile("noisy.log", noisy);
  const std::string out = summarise(dir.hostPath("noisy.log"), dir.hostPath("story.txt")).output;
  EXPECT_NE(std::string::npos, out.find("  Error | missing texture 19\n")) << out;
  EXPECT_EQ(std::string::npos, out.find("missing texture 20")) << out;
  EXPECT_NE(std::string::npos, out.find("  ... and 10 more in the log\n")) << out;
}

TEST(RunSummary, AnEarlierRunsLogIsNotThisRuns) {
  TempDir dir;
  dir.writeFile("story.txt", "^log\\(\\):\n");
  dir.writeFile("game.log", line("Info", "log():an earlier run"));
  // The log was written a minute before this run started.
  dir.writeFile("started", "");
  const std::string log = dir.hostPath("game.log");
  const std::string older = "touch -d '-1 minute' " + shellQuoted(log);
  ASSERT_EQ(0, std::system(older.c_str()));
  const ShellRun stale = summarise(log, dir.hostPath("story.txt"),
                                  "--newer-than " + shellQuoted(dir.hostPath("started")));
  EXPECT_EQ(3, stale.code);
  EXPECT_EQ("", stale.output);
  const std::string newer = "touch -d '+1 minute' " + shellQuoted(log);
  ASSERT_EQ(0, std::system(newer.c_str()));
  const ShellRun fresh = summarise(log, dir.hostPath("story.txt"),
                                  "--newer-than " + shellQuoted(dir.hostPath("started")));
  EXPECT_EQ(0, fresh.code);
  EXPECT_NE(std::string::npos, fresh.output.find("log():an earlier run"));
  // No log at all is no summary either.
  EXPECT_NE(0, summarise(dir.hostPath("none.log"), dir.hostPath("story.txt")).code);
}

// The sample's good run as run-game.sh starts it: its summary holds the
// story from the start to the end, no stray error, and leaves run-game.sh
// room for its own seven lines (the start, the frames, the sound, the log,
// the exit code, the frame rate) under 60 in all.
TEST(RunSummary, TheSamplesGoodRunIsToldInFewerThanSixtyLines) {
  SampleRootCopy root;
  ASSERT_TRUE(root.ok()) << root.why();
  TempDir home;
  home.writeFile("data/fenwold/harbour lights/setup.ini", "[debug]\r\nsound_log = yes\r\n");
  const std::string command = "timeout -s KILL 120 " + cleanGameEnvironment() +
                              "ENGINE_PLATFORM=headless XDG_DATA_HOME=" +
                              shellQuoted(home.hostPath("data")) + " XDG_RUNTIME_DIR=" +
                              shellQuoted(home.host()) + " " + shellQuoted(root.game()) + " >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str()));
  const ShellRun summary =
      summarise(home.hostPath("data/fenwold/harbour lights/log/game.log"),
                std::string(testSourceDir()) + "/sample/story-lines.txt");
  EXPECT_EQ(0, summary.code);
  EXPECT_LT(lineCount(summary.output) + 7, 60) << summary.output;
  for (const char* told :
       {"  log():game_start: the sample game has started\n", "  Success load scene [game]\n",
        "  log():saved slot1: true\n", "SUCCESS LOADED GAME [slot1]",
        "  log():restored slot1: state 1, scene game\n", "  log():the effects end\n",
        "  Called exit from script\n",
        "run-game: no error but the refusals the story provokes on purpose ("}) {
    EXPECT_NE(std::string::npos, summary.output.find(told)) << told << " in\n" << summary.output;
  }
}
