// The debug switches word.
#include "core/debug_switches.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_debugSwitches{0};
}  // namespace

bool debugSwitch(uint32_t bit) { return (g_debugSwitches.load(std::memory_order_relaxed) & bit) != 0; }

uint32_t debugSwitches() { return g_debugSwitches.load(std::memory_order_relaxed); }

void setDebugSwitches(uint32_t word) { g_debugSwitches.store(word, std::memory_order_relaxed); }
