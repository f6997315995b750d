// The crash report: at the first exception of the run (a hardware fault or a
// C++ exception that reaches a stage guard) the log receives a line of 82
// dashes, the stage, the executable, its build time, the exception and, for
// a fault, the registers and the words on top of the stack. It is written at
// most once per run. A fault's report is written from inside the signal
// handler, so its fixed texts are prepared beforehand.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
struct FaultInfo;
}

// Installs the fault handlers with the report below.
void installCrashHandlers();

// Takes the texts a fault's report needs (the executable's path from path
// slot PATH_EXE_PATH and its build time); called whenever they may have changed.
void prepareCrashReport();

// The report for an exception caught by a stage guard, through the log;
// false when a report was already written in this run.
bool writeCrashReport(const char* stage, const char* exceptionText);
bool crashReportWritten();

// The report of a hardware fault; async-signal-safe (the fault reporter).
// The lines the log holds in its write buffer are written to its file first.
void writeFaultReport(const platform::FaultInfo& info);

namespace test {
// Forgets that a report was written (for a test's forked child).
void resetCrashReport();
}  // namespace test

// The name of an exception code ("Access violation", ..., "Exception[%08X]").
std::string exceptionName(uint32_t code);

// The executable's build time as the C library's ctime writes it (trailing
// line feed kept), or "Invalid window time value".
std::string buildTimeText();
