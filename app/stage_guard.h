// The stage guards: every stage of the program (start-up, the pump, each
// frame, loading, release) runs inside one. A C++ exception that reaches a
// guard writes the crash report (once per run) and makes the stage fail; a
// hardware fault writes the report and ends the process (see fault_guard.h).
#pragma once

#include <functional>

// Runs `body` under the guard named by `stage`; false when it threw.
bool runGuarded(const char* stage, const std::function<bool()>& body);
void runGuardedVoid(const char* stage, const std::function<void()>& body);

// Installs the fault handlers with the application's crash report.
void installCrashHandlers();

// Writes the crash report for an exception caught by a guard (first time in
// the run only); returns whether it wrote one.
bool writeCrashReport(const char* stage, const char* exceptionText);
bool crashReportWritten();
