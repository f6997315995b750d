// The lines the game writes to standard error as it ends, since a person who
// started the program from a terminal sees nothing else: the result when it
// is not 0, and the resources the run did not find or found damaged, each
// with where the run's log is.
#pragma once

#include <string>

// Empty for 0. `logPath` is the log file's path in the host's form, empty
// when no log was written.
std::string exitReportLine(int result, const std::string& logPath);

// Empty for a count of 0. `atLeast` when more were missing than were
// counted apart; `first` the first missing file's name.
std::string missingResourcesLine(size_t count, bool atLeast, const std::string& first,
                                 const std::string& logPath);

// The same for the resources the run found but refused as damaged; `first`
// the first damaged file's name.
std::string damagedResourcesLine(size_t count, bool atLeast, const std::string& first,
                                 const std::string& logPath);
