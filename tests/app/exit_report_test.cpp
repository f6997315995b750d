// The line the game writes to standard error when it ends with a result
// other than 0.
#include "app/exit_report.h"

#include <gtest/gtest.h>

namespace {

struct ExitCase {
  int result;
  const char* log;
  const char* line;
};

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

}  // namespace
