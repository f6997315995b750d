/*
 * Runs a stage's body under a named guard that turns a C++ exception into a crash report and a
 * false result, and installs a handler that reports hardware faults by stage name. Both paths mark
 * the same atomic flag, which keeps an exception report from following any earlier report.
 */
#include "app/stage_guard.h"

#include <atomic>
#include <csignal>
#include <exception>

#include "app/log.h"
#include "platform/fault_guard.h"

namespace {

std::atomic<bool> g_reported{false};

// Runs inside the signal handler: only async-signal-safe calls.
void reportFault(const platform::FaultInfo& info) {
  g_reported.store(true);
  platform::writeStderrSafe("Fatal exception: ");
  const char* name = info.signal == SIGSEGV || info.signal == SIGBUS ? "Access violation"
                     : info.signal == SIGILL                          ? "Illegal instruction"
                     : info.signal == SIGFPE                          ? "Arithmetic fault"
                                                                      : "Exception";
  platform::writeStderrSafe(name);
  platform::writeStderrSafe(" in [");
  const char* stage = platform::faultStage();
  platform::writeStderrSafe(stage ? stage : "no stage");
  platform::writeStderrSafe("]\n");
}

// Restores the former stage name on return and on unwinding alike, so after a nested guard ends a
// fault is again put down to the outer stage.
struct StageScope {
  explicit StageScope(const char* stage) : previous(platform::faultStage()) {
    platform::setFaultStage(stage);
  }
  ~StageScope() { platform::setFaultStage(previous); }
  const char* previous;
};

}  // namespace

void installCrashHandlers() { platform::installFaultHandlers(reportFault); }

bool crashReportWritten() { return g_reported.load(); }

bool writeCrashReport(const char* stage, const char* exceptionText) {
  // The exchange tests and sets in one step, so of two threads failing together just one writes.
  if (g_reported.exchange(true)) return false;
  logInfo("\n\n\n----------------------------------------------------------------------------------");
  logSystemError("%s", stage ? stage : "");
  logSystemError("Fatal exception: [%s]", exceptionText ? exceptionText : "");
  if (g_log) g_log->flush(true);
  return true;
}

bool runGuarded(const char* stage, const std::function<bool()>& body) {
  StageScope scope(stage);
  try {
    return body();
  } catch (const std::exception& e) {
    writeCrashReport(stage, e.what());
  } catch (...) {
    writeCrashReport(stage, "C++ exception");
  }
  return false;
}

// The wrapper's result is dropped: a caller that must know of a throw needs runGuarded.
void runGuardedVoid(const char* stage, const std::function<void()>& body) {
  runGuarded(stage, [&] {
    body();
    return true;
  });
}
