// The exit results are those of Application::run: 1 for a start that failed
// before the engine (a second copy, the system resources), 2 for the engine's
// own start, 3 for a run that ended on a failure.
#include "app/exit_report.h"

namespace {

// Result 0 does not get here, because exitReportLine returns before asking.
const char* meaning(int result) {
  switch (result) {
    case 1: return "the system resources could not be initialised, or another copy runs";
    case 2: return "the engine resources could not be initialised";
    case 3: return "the game ended on a failure";
    default: return "an unexpected result";
  }
}

// Gives a clause without a full stop, so it can end a line or sit inside brackets.
std::string whereTheLogIs(const std::string& logPath) {
  return logPath.empty() ? "no log file was written" : "the log is " + logPath;
}

}  // namespace

std::string exitReportLine(int result, const std::string& logPath) {
  return exitReportLine(result, logPath, false);
}

// Result 2 with an empty path gives "game: exit result 2 (the engine resources could not be
// initialised); no log file was written".
std::string exitReportLine(int result, const std::string& logPath, bool gpuGone) {
  if (result == 0) return std::string();
  // A lost GPU replaces the usual meaning only for result 3; results 1 and 2 keep their own text
  // whatever gpuGone says.
  const std::string why =
      gpuGone && result == 3
          ? std::string("the GPU stalled and did not come back, so no device could be made again")
          : meaning(result);
  return "game: exit result " + std::to_string(result) + " (" + why + "); " +
         whereTheLogIs(logPath);
}

// Speaks only when every stall was recovered from. Three stalls with three recoveries give "3
// times"; three with two give an empty string, leaving the matter to the exit line.
std::string gpuStallLine(int stalls, int recoveries, const std::string& logPath) {
  if (stalls <= 0 || recoveries < stalls) return std::string();
  return "game: the GPU stalled " + std::string(stalls == 1 ? "once" : std::to_string(stalls) + " times") +
         " in the run and the device was made again each time; the log names the draws it was "
         "given (" + whereTheLogIs(logPath) + ")";
}

namespace {

// "game: 2 resources were <what> (the first: crate.mh4); the log is ...".
std::string resourcesLine(size_t count, bool atLeast, const char* what, const std::string& first,
                          const std::string& logPath) {
  // A zero count gives no line even when atLeast is set.
  if (count == 0) return std::string();
  std::string line = "game: ";
  if (atLeast) line += "at least ";
  // The singular needs an exact count of 1; with atLeast there may be more, so 1 then takes the
  // plural.
  line += std::to_string(count) + (count == 1 && !atLeast ? " resource was " : " resources were ");
  line += std::string(what) + " (the first: " + first + "); " + whereTheLogIs(logPath);
  return line;
}

}  // namespace

// Shares its wording with damagedResourcesLine through resourcesLine; only the phrase "not found"
// differs.
std::string missingResourcesLine(size_t count, bool atLeast, const std::string& first,
                                 const std::string& logPath) {
  return resourcesLine(count, atLeast, "not found", first, logPath);
}

std::string damagedResourcesLine(size_t count, bool atLeast, const std::string& first,
                                 const std::string& logPath) {
  return resourcesLine(count, atLeast, "damaged", first, logPath);
}
