/*
 * Answers the processor query from two atomics while a test has set a count, and otherwise from
 * the build's target and the standard library.
 */
#include "platform/system_info.h"

#include <atomic>
#include <thread>

namespace platform {

namespace {

std::atomic<uint16_t> g_architecture{PROCESSOR_ARCHITECTURE_UNKNOWN};
std::atomic<uint32_t> g_processors{0};

uint16_t hostArchitecture() {
#if defined(__x86_64__)
  return PROCESSOR_ARCHITECTURE_AMD64;
#elif defined(__i386__)
  return PROCESSOR_ARCHITECTURE_INTEL;
#elif defined(__ia64__)
  return PROCESSOR_ARCHITECTURE_IA64;
#else
  return PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
}

}  // namespace

void GetNativeSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  const uint32_t processors = g_processors.load();
  if (processors != 0) {
    info->wProcessorArchitecture = g_architecture.load();
    info->dwNumberOfProcessors = processors;
    return;
  }
  info->wProcessorArchitecture = hostArchitecture();
  const unsigned host = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number can't be told; the caller then gets 1.
  info->dwNumberOfProcessors = host ? host : 1;
}

namespace test {

void setSystemInfo(uint16_t architecture, uint32_t processors) {
  // Stored before the count, so a reader that sees the new count also sees this architecture or a
  // later one.
  g_architecture = architecture;
  g_processors = processors;
}

}  // namespace test
}  // namespace platform
