// The lines the game writes to standard error as it ends, since a person who
// started the program from a terminal sees nothing else: the result when it
// is not 0, and the resources the run did not find or found damaged, each
// with where the run's log is.
#pragma once

#include <string>

// Empty for 0. `logPath` is the log file's path in the host's form, empty
// when no log was written.
std::string exitReportLine(int result, const std::string& logPath);

// The stalls of the GPU in the run: empty without any; for a run whose GPU
// came back from each, what happened and where the log names the draws.
// (A GPU that did not come back ends the run: the exit line says so.)
std::string gpuStallLine(int stalls, int recoveries, const std::string& logPath);

// The meaning the exit line gives a failed run whose GPU stalled and did
// not come back.
std::string exitReportLine(int result, const std::string& logPath, bool gpuGone);

// Empty for a count of 0. `atLeast` when more were missing than were
// counted apart; `first` the first missing file's name.
std::string missingResourcesLine(size_t count, bool atLeast, const std::string& first,
                                 const std::string& logPath);

// The same for the resources the run found but refused as damaged; `first`
// the first damaged file's name.
std::string damagedResourcesLine(size_t count, bool atLeast, const std::string& first,
                                 const std::string& logPath);
