/*
 * Keeps the mouse speed and the double-click time in process-wide atomics shared by the query
 * functions and the test functions.
 */
#include "platform/system_parameters.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<int> g_speed{10};
std::atomic<bool> g_readFails{false};
std::atomic<int> g_setCount{0};
std::atomic<uint32_t> g_doubleClickTime{500};

}  // namespace

bool SystemParametersInfoA(uint32_t action, uint32_t, void* pvParam, uint32_t) {
  switch (action) {
    case SPI_GETMOUSESPEED:
      if (!pvParam || g_readFails.load()) return false;
      *static_cast<int*>(pvParam) = g_speed.load();
      return true;
    case SPI_SETMOUSESPEED: {
      // The range is checked at pointer width, before narrowing to int: with 64-bit pointers
      // 4294967306 would otherwise turn into 10 and pass.
      const intptr_t speed = reinterpret_cast<intptr_t>(pvParam);
      if (speed < 1 || speed > 20) return false;
      g_speed.store(int(speed));
      // An accepted call counts even when the speed stays the same; a refused one does not.
      ++g_setCount;
      return true;
    }
    default:
      return false;
  }
}

uint32_t GetDoubleClickTime() { return g_doubleClickTime.load(); }

namespace test {

// Skips the 1 to 20 check and leaves the set count alone.
void setMouseSpeed(int speed) { g_speed.store(speed); }
int mouseSpeed() { return g_speed.load(); }
void setMouseSpeedReadFails(bool fails) { g_readFails.store(fails); }
int mouseSpeedSetCount() { return g_setCount.load(); }
void setDoubleClickTime(uint32_t milliseconds) { g_doubleClickTime.store(milliseconds); }

void resetSystemParameters() {
  g_speed.store(10);
  g_readFails.store(false);
  g_setCount.store(0);
  g_doubleClickTime.store(500);
}

}  // namespace test
}  // namespace platform
