// Shell and process requests: starting a program with its arguments, and
// asking the shell to apply a verb ("open") to a target. This platform
// starts nothing: every request is recorded where tests can read it and is
// answered as made. A program's arguments are handed over one by one and
// never joined into a command line, so no text can add arguments of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Shell results above this value mean success.
constexpr intptr_t SHELL_RESULT_OK_ABOVE = 32;
constexpr intptr_t SE_ERR_FNF = 2;

// Asks for `program` to be started with `arguments`, each one argument
// whatever it holds. True when the request was made.
bool startProcess(const std::string& program, const std::vector<std::string>& arguments,
                  int show);

// Asks the shell to apply `verb` to `target`; above 32 when the request was
// made, a shell error code otherwise.
intptr_t ShellExecuteA(void* window, const char* verb, const char* target, const char* parameters,
                       const char* directory, int show);

namespace test {

struct ShellRequest {
  enum Kind { Process, Shell } kind = Process;
  std::string program;                 // the program, or the shell's target
  std::vector<std::string> arguments;  // a process's arguments
  std::string verb;                    // the shell's verb
  int show = 0;
};

std::vector<ShellRequest> shellRequests();
void clearShellRequests();
// Processes actually started by the layer (none on this platform).
int processesStarted();
// Makes every request fail as a shell without the program would, or not.
void setShellUnavailable(bool unavailable);

}  // namespace test

}  // namespace platform
