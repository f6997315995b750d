// Running a host program to its end, for the content tools: the program is
// found on PATH and started with its arguments as they are (never through a
// shell, so no word of them is read as anything but itself), given bytes on
// its standard input and its standard output and error collected. A time
// limit ends a program that never finishes (it is killed), and a ceiling on
// what it writes bounds the memory a runaway program takes. The engine
// itself never starts programs (the shell requests of platform/shell.h are
// only recorded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class ChildProgramEnd {
  Exited,       // ran to its end; `exitCode` says how
  NotFound,     // no such program on PATH (or it cannot be run)
  StartFailed,  // the pipes or the process could not be made
  TimedOut,     // killed at the time limit
  TooMuchOutput,  // killed when its output passed the ceiling
  Signalled,    // ended by a signal
};

struct ChildProgramRun {
  ChildProgramEnd end = ChildProgramEnd::StartFailed;
  int exitCode = -1;
  std::string output;  // its standard output
  std::string errors;  // its standard error (cut at the ceiling too)
};

// Runs `arguments[0]` (looked up on PATH when it has no "/") with the rest
// as its arguments, `input` on its standard input (then closed). Waits at
// most `timeLimitMilliseconds` and takes at most `outputCeiling` bytes of
// each output stream.
ChildProgramRun runChildProgram(const std::vector<std::string>& arguments,
                                const std::string& input, uint32_t timeLimitMilliseconds,
                                size_t outputCeiling);

// What the end says, for a message ("exited with status 3", "was not found").
std::string describeChildProgramEnd(const ChildProgramRun& run);

}  // namespace platform
