// The stage guards: every stage of the program (start-up, the pump, each
// frame, loading, release) runs inside one. A C++ exception that reaches a
// guard writes the crash report (once per run) and makes the stage fail; a
// hardware fault writes the report and ends the process (crash_report.h,
// platform/fault_guard.h).
#pragma once

#include <functional>

#include "core/crash_report.h"

// Runs `body` under the guard named by `stage`; false when it threw.
bool runGuarded(const char* stage, const std::function<bool()>& body);
void runGuardedVoid(const char* stage, const std::function<void()>& body);
