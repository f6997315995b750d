// The line the game writes to standard error when it ends with a result
// other than 0.
#include "app/exit_report.h"

#include <gtest/gtest.h>

namespace {

// One row of the exit table: the result and log path passed to exitReportLine, and the whole line
// it must give back. An empty line means there is nothing to report.
struct ExitCase {
  int result;
  const char* log;
  const char* line;
};

// Result 0 gives no line, and a number without a meaning of its own, such as 7, is told as
// unexpected. The last row repeats result 1 with an empty log path, which changes only the end of
// the line.
const ExitCase kExitCases[] = {
    {0, "/home/a/game.log", ""},
    {1, "/home/a/game.log",
     "game: exit result 1 (the system resources could not be initialised, or another copy "
     "runs); the log is /home/a/game.log"},
    {2, "/home/a/game.log",
     "game: exit result 2 (the engine resources could not be initialised); the log is "
     "/home/a/game.log"},
    {3, "/home/a/game.log",
     "game: exit result 3 (the game ended on a failure); the log is /home/a/game.log"},
    {7, "/x/game.log", "game: exit result 7 (an unexpected result); the log is /x/game.log"},
    {1, "", "game: exit result 1 (the system resources could not be initialised, or another copy "
            "runs); no log file was written"},
};

TEST(ExitReport, NamesTheResultAndTheLog) {
  for (const ExitCase& c : kExitCases) {
    EXPECT_EQ(c.line, exitReportLine(c.result, c.log)) << c.result;
  }
}

TEST(ExitReport, AGpuThatStalledIsToldOnceWithWhatBecameOfTheRun) {
  const struct {
    // A line is due only when every stall was recovered from: 1 and 1 reads "once", 3 and 3 reads
    // "3 times", while 2 stalls with 1 recovery stays empty.
    int stalls, recoveries;
    const char* line;
  } cases[] = {
      {0, 0, ""},
      {1, 1,
       "game: the GPU stalled once in the run and the device was made again each time; the log "
       "names the draws it was given (the log is /x/game.log)"},
      {3, 3,
       "game: the GPU stalled 3 times in the run and the device was made again each time; the "
       "log names the draws it was given (the log is /x/game.log)"},
      // Not come back: the exit line tells it.
      {2, 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.line, gpuStallLine(c.stalls, c.recoveries, "/x/game.log")) << c.stalls;
  }
  // The third argument says that the GPU stalled for good. It replaces the usual reason of result
  // 3, "the game ended on a failure".
  EXPECT_EQ("game: exit result 3 (the GPU stalled and did not come back, so no device could be "
            "made again); the log is /x/game.log",
            exitReportLine(3, "/x/game.log", true));
  // Another failure keeps its own meaning.
  EXPECT_EQ(exitReportLine(2, "/x/game.log"), exitReportLine(2, "/x/game.log", true));
}

TEST(ExitReport, NamesHowManyResourcesWereMissingTheFirstAndTheLog) {
  const struct {
    size_t count;
    // Marks the count as a lower bound: 4096 with true reads "at least 4096", while 9 with false
    // reads plainly "9".
    bool atLeast;
    const char* first;
    const char* log;
    const char* line;
  } cases[] = {
      {0, false, "", "/home/a/game.log", ""},
      {1, false, "crate.mh4", "/home/a/game.log",
       "game: 1 resource was not found (the first: crate.mh4); the log is /home/a/game.log"},
      {9, false, "crate.mh4", "/home/a/game.log",
       "game: 9 resources were not found (the first: crate.mh4); the log is /home/a/game.log"},
      {4096, true, "sky_main", "/x/game.log",
       "game: at least 4096 resources were not found (the first: sky_main); the log is "
       "/x/game.log"},
      {2, false, "pond.mh4", "",
       "game: 2 resources were not found (the first: pond.mh4); no log file was written"},
  };
  // The rows cover the wording for none (an empty line), one ("1 resource was") and several ("9
  // resources were").
  for (const auto& c : cases) {
    EXPECT_EQ(c.line, missingResourcesLine(c.count, c.atLeast, c.first, c.log)) << c.count;
  }
}

TEST(ExitReport, NamesHowManyResourcesWereDamagedTheFirstAndTheLog) {
  // There is no log column here: the rows share the path given in the call below.
  const struct {
    size_t count;
    bool atLeast;
    const char* first;
    const char* line;
  } cases[] = {
      {0, false, "", ""},
      {1, false, "sample_card.dds",
       "game: 1 resource was damaged (the first: sample_card.dds); the log is /home/a/game.log"},
      {3, false, "menu.sf",
       "game: 3 resources were damaged (the first: menu.sf); the log is /home/a/game.log"},
      {4096, true, "game.ms4",
       "game: at least 4096 resources were damaged (the first: game.ms4); the log is "
       "/home/a/game.log"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.line, damagedResourcesLine(c.count, c.atLeast, c.first, "/home/a/game.log"))
        << c.count;
  }
}

}  // namespace
