// The one line the game writes to standard error when it ends with a result
// other than 0: what the result means and where the run's log is, since a
// person who started the program from a terminal sees nothing else.
#pragma once

#include <string>

// Empty for 0. `logPath` is the log file's path in the host's form, empty
// when no log was written.
std::string exitReportLine(int result, const std::string& logPath);
