#include "platform/fault_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <string>

#include "platform/calendar.h"
#include "platform/files.h"

namespace platform {
namespace {

std::atomic<FaultReporter> g_reporter{nullptr};
std::atomic<int> g_faulted{0};
thread_local const char* t_stage = nullptr;
bool g_installed = false;
std::mutex g_setupLock;  // installation and the report file; never taken in the handler
std::atomic<int> g_reportFd{-1};
std::atomic<long> g_utcOffset{0};
// A pipe through which a word is copied: write(2) answers EFAULT for an
// unreadable address instead of faulting.
int g_probe[2] = {-1, -1};

void takeUtcOffset() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) g_utcOffset.store(local.tm_gmtoff);
}

void writeAll(int fd, const char* text, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= size_t(w);
  }
}

void onFault(int sig, siginfo_t* info, void* context) {
  if (g_faulted.fetch_add(1) != 0) _exit(kFaultExitCode);
  FaultInfo f;
  f.signal = sig;
  f.code = info ? info->si_code : 0;
  f.address = info ? info->si_addr : nullptr;
#if defined(__x86_64__)
  if (context) {
    const greg_t* g = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    FaultRegisters& r = f.registers;
    r.rdi = uint64_t(g[REG_RDI]);
    r.rsi = uint64_t(g[REG_RSI]);
    r.rbx = uint64_t(g[REG_RBX]);
    r.rdx = uint64_t(g[REG_RDX]);
    r.rcx = uint64_t(g[REG_RCX]);
    r.rax = uint64_t(g[REG_RAX]);
    r.rbp = uint64_t(g[REG_RBP]);
    r.rsp = uint64_t(g[REG_RSP]);
    r.rip = uint64_t(g[REG_RIP]);
    r.rflags = uint64_t(g[REG_EFL]);
    f.hasRegisters = true;
  }
#else
  (void)context;
#endif
  f.exceptionCode = exceptionCodeOf(sig, f.code, f.address, f.registers.rsp);
  FaultReporter r = g_reporter.load();
  if (r) {
    r(f);
  } else {
    writeStderrSafe("Fatal exception\n");
  }
  _exit(kFaultExitCode);
}

}  // namespace

uint32_t exceptionCodeOf(int signal, int code, const void* address, uint64_t stackPointer) {
  switch (signal) {
    case SIGSEGV: {
      uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(address));
      // A fault next to the stack pointer is the stack running out.
      if (stackPointer && a + 65536 >= stackPointer && a < stackPointer + 65536) {
        return EXCEPTION_STACK_OVERFLOW;
      }
      return EXCEPTION_ACCESS_VIOLATION;
    }
    case SIGBUS: return EXCEPTION_ACCESS_VIOLATION;
    case SIGILL: return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGTRAP: return EXCEPTION_BREAKPOINT;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
        case FPE_FLTSUB: return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
        default: return EXCEPTION_FLT_INVALID_OPERATION;
      }
    default: return 0;
  }
}

void writeStderrSafe(const char* text) {
  if (text) writeAll(2, text, std::strlen(text));
}

void writeFaultReportSafe(const char* text, size_t length) {
  if (!text) return;
  int fd = g_reportFd.load();
  if (fd >= 0) writeAll(fd, text, length);
  writeAll(2, text, length);
}

void writeFaultFileSafe(const char* text, size_t length) {
  if (!text) return;
  int fd = g_reportFd.load();
  if (fd >= 0) writeAll(fd, text, length);
}

void faultLocalTime(SYSTEMTIME* out) {
  if (!out) return;
  struct timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  *out = calendar::systemTimeFromSeconds(int64_t(ts.tv_sec) + g_utcOffset.load(),
                                         unsigned(ts.tv_nsec / 1000000));
}

bool readWordSafe(uint64_t address, uint64_t* out) {
  if (!out || g_probe[1] < 0) return false;
  const void* from = reinterpret_cast<const void*>(uintptr_t(address));
  // A plain system call: a checking build's write(2) wrapper would report
  // the stack's guard bytes instead of copying them.
  if (::syscall(SYS_write, g_probe[1], from, sizeof *out) != long(sizeof *out)) return false;
  return ::read(g_probe[0], out, sizeof *out) == ssize_t(sizeof *out);
}

void setFaultReportFile(const char* path) {
  std::lock_guard<std::mutex> g(g_setupLock);
  int fd = -1;
  if (path && *path) fd = ::open(toHostPath(path).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  int old = g_reportFd.exchange(fd);
  if (old >= 0) ::close(old);
  takeUtcOffset();
}

bool hasFaultReportFile() { return g_reportFd.load() >= 0; }

void installFaultHandlers(FaultReporter reporter) {
  g_reporter.store(reporter);
  std::lock_guard<std::mutex> g(g_setupLock);
  takeUtcOffset();
  if (g_installed) return;
  g_installed = true;
  if (::pipe2(g_probe, O_NONBLOCK | O_CLOEXEC) != 0) g_probe[0] = g_probe[1] = -1;
  static char altStack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_sigaction = onFault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::sigaction(sig, &sa, nullptr);
}

void setFaultStage(const char* stage) { t_stage = stage; }
const char* faultStage() { return t_stage; }

}  // namespace platform
