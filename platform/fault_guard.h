// Fatal-signal handling for the stage guards. On this platform a hardware
// fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) cannot be resumed safely: the first
// fault calls the installed reporter (which must be async-signal-safe) once,
// then the process ends with kFaultExitCode. A fault during or after the
// report ends the process at once.
#pragma once

#include <cstdint>

namespace platform {

constexpr int kFaultExitCode = 4;

struct FaultInfo {
  int signal = 0;
  int code = 0;            // si_code
  const void* address = nullptr;  // faulting instruction (or data address)
  const void* context = nullptr;  // the ucontext_t of the fault
};

using FaultReporter = void (*)(const FaultInfo& info);

// Installs the handlers once per process (an alternate signal stack included,
// so a stack overflow is reported too). The reporter may be replaced later.
void installFaultHandlers(FaultReporter reporter);

// The stage text of the calling thread's innermost guard, for the report.
void setFaultStage(const char* stage);
const char* faultStage();

// Writes a text to standard error with write(2) (async-signal-safe).
void writeStderrSafe(const char* text);

}  // namespace platform
