// Fatal-signal handling for the stage guards. On this platform a hardware
// fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) cannot be resumed safely: the first
// fault calls the installed reporter once, then the process ends with
// kFaultExitCode. A fault during or after the report ends the process at once.
// The reporter runs inside the signal handler, so everything it needs is
// prepared beforehand: the report file is opened ahead, the local time offset
// is taken ahead, and the helpers below are async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

namespace platform {

constexpr int kFaultExitCode = 4;

// The exception codes of the original platform that a fault maps to.
constexpr uint32_t EXCEPTION_BREAKPOINT = 0x80000003u;
constexpr uint32_t EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr uint32_t EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr uint32_t EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu;
constexpr uint32_t EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008Du;
constexpr uint32_t EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr uint32_t EXCEPTION_FLT_INEXACT_RESULT = 0xC000008Fu;
constexpr uint32_t EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr uint32_t EXCEPTION_FLT_OVERFLOW = 0xC0000091u;
constexpr uint32_t EXCEPTION_FLT_STACK_CHECK = 0xC0000092u;
constexpr uint32_t EXCEPTION_FLT_UNDERFLOW = 0xC0000093u;
constexpr uint32_t EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr uint32_t EXCEPTION_INT_OVERFLOW = 0xC0000095u;
constexpr uint32_t EXCEPTION_STACK_OVERFLOW = 0xC00000FDu;
constexpr uint32_t EXCEPTION_IN_PAGE_ERROR = 0xC0000006u;

// The general registers of the faulting thread (x86-64; zero elsewhere).
struct FaultRegisters {
  uint64_t rdi = 0, rsi = 0, rbx = 0, rdx = 0, rcx = 0, rax = 0, rbp = 0, rsp = 0;
  uint64_t rip = 0, rflags = 0;
};

struct FaultInfo {
  int signal = 0;
  int code = 0;                   // si_code
  const void* address = nullptr;  // the data address of the fault (si_addr)
  uint32_t exceptionCode = 0;     // the signal as an EXCEPTION_* code
  bool hasRegisters = false;
  FaultRegisters registers;       // rip is the faulting instruction
};

using FaultReporter = void (*)(const FaultInfo& info);

// Installs the handlers once per process (an alternate signal stack included,
// so a stack overflow is reported too). The reporter may be replaced later.
void installFaultHandlers(FaultReporter reporter);

// The stage text of the calling thread's innermost guard, for the report.
void setFaultStage(const char* stage);
const char* faultStage();

// The exception code a signal maps to (SIGSEGV near the stack pointer is a
// stack overflow).
uint32_t exceptionCodeOf(int signal, int code, const void* address, uint64_t stackPointer);

// The file the fault report is appended to besides standard error (an engine
// path; null or empty closes it). It is opened here, ahead of any fault.
void setFaultReportFile(const char* path);
bool hasFaultReportFile();

// Async-signal-safe services for the reporter.
// Writes to standard error with write(2).
void writeStderrSafe(const char* text);
// Appends to the report file (when one is set) and writes to standard error.
void writeFaultReportSafe(const char* text, size_t length);
// Appends to the report file only (when one is set).
void writeFaultFileSafe(const char* text, size_t length);
// The local time from the real-time clock and the offset taken ahead.
void faultLocalTime(SYSTEMTIME* out);
// Reads a machine word; false when the address cannot be read.
bool readWordSafe(uint64_t address, uint64_t* out);

}  // namespace platform
