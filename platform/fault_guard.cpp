#include "platform/fault_guard.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

std::atomic<FaultReporter> g_reporter{nullptr};
std::atomic<int> g_faulted{0};
thread_local const char* t_stage = nullptr;
bool g_installed = false;

void onFault(int sig, siginfo_t* info, void* context) {
  if (g_faulted.fetch_add(1) != 0) _exit(kFaultExitCode);
  FaultInfo f;
  f.signal = sig;
  f.code = info ? info->si_code : 0;
  f.address = info ? info->si_addr : nullptr;
  f.context = context;
  FaultReporter r = g_reporter.load();
  if (r) {
    r(f);
  } else {
    writeStderrSafe("Fatal exception\n");
  }
  _exit(kFaultExitCode);
}

}  // namespace

void writeStderrSafe(const char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t w = ::write(2, text, n);
    if (w <= 0) return;
    text += w;
    n -= size_t(w);
  }
}

void installFaultHandlers(FaultReporter reporter) {
  g_reporter.store(reporter);
  if (g_installed) return;
  g_installed = true;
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
