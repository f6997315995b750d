// The clock service: the high-resolution counter (over the monotonic clock),
// local time and Sleep. Tests install a fake clock that only moves when told
// to (or when the program sleeps), so nothing depends on the wall clock.
#pragma once

#include <cstdint>

namespace platform {

struct SYSTEMTIME {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;
  uint16_t wDayOfWeek = 0;
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};

// Counter ticks of the high-resolution counter; the frequency is fixed.
bool QueryPerformanceCounter(int64_t* counter);
bool QueryPerformanceFrequency(int64_t* frequency);
void GetLocalTime(SYSTEMTIME* time);
void Sleep(uint32_t milliseconds);
// Gives up the processor for about that many milliseconds of real time;
// unlike Sleep it never moves the fake clock (for the spin waits on a lock
// another thread holds, whose length is no game time). A sleep hook set
// under the fake clock is called instead, as for Sleep.
void SleepOutsideClock(uint32_t milliseconds);
// Milliseconds since an arbitrary start.
uint32_t GetTickCount();

// Test interface: a fake clock. While installed, the counter reads the fake
// time, Sleep advances it instead of waiting, and local time is the fake
// calendar time plus the fake elapsed time.
namespace test {
void installFakeClock(double startSeconds = 0.0);
void removeFakeClock();
bool fakeClockInstalled();
void advanceFakeClock(double seconds);
void setFakeLocalTime(const SYSTEMTIME& time);
// Called with the milliseconds of every Sleep while the fake clock is installed.
void setSleepHook(void (*hook)(uint32_t milliseconds));
}  // namespace test

}  // namespace platform
