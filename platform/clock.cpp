#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace platform {
namespace test {
bool fakeClockInstalled();
}
using test::fakeClockInstalled;

namespace {

constexpr int64_t kFrequency = 1000000000;  // nanoseconds

struct FakeClock {
  std::mutex lock;
  bool installed = false;
  int64_t nanos = 0;
  SYSTEMTIME local{2026, 1, 4, 1, 12, 0, 0, 0};
  void (*sleepHook)(uint32_t) = nullptr;
};

FakeClock& fake() {
  static FakeClock clock;
  return clock;
}

int64_t realNanos() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool QueryPerformanceCounter(int64_t* counter) {
  if (!counter) return false;
  FakeClock& f = fake();
  std::lock_guard<std::mutex> g(f.lock);
  *counter = f.installed ? f.nanos : realNanos();
  return true;
}

bool QueryPerformanceFrequency(int64_t* frequency) {
  if (!frequency) return false;
  *frequency = kFrequency;
  return true;
}

void GetLocalTime(SYSTEMTIME* out) {
  if (!out) return;
  FakeClock& f = fake();
  {
    std::lock_guard<std::mutex> g(f.lock);
    if (f.installed) {
      SYSTEMTIME t = f.local;
      int64_t ms = f.nanos / 1000000;
      std::tm tm{};
      tm.tm_year = t.wYear - 1900;
      tm.tm_mon = t.wMonth - 1;
      tm.tm_mday = t.wDay;
      tm.tm_hour = t.wHour;
      tm.tm_min = t.wMinute;
      tm.tm_sec = t.wSecond + int(ms / 1000);
      std::time_t when = timegm(&tm);
      std::tm norm{};
      gmtime_r(&when, &norm);
      out->wYear = uint16_t(norm.tm_year + 1900);
      out->wMonth = uint16_t(norm.tm_mon + 1);
      out->wDayOfWeek = uint16_t(norm.tm_wday);
      out->wDay = uint16_t(norm.tm_mday);
      out->wHour = uint16_t(norm.tm_hour);
      out->wMinute = uint16_t(norm.tm_min);
      out->wSecond = uint16_t(norm.tm_sec);
      out->wMilliseconds = uint16_t(ms % 1000);
      return;
    }
  }
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t secs = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&secs, &tm);
  out->wYear = uint16_t(tm.tm_year + 1900);
  out->wMonth = uint16_t(tm.tm_mon + 1);
  out->wDayOfWeek = uint16_t(tm.tm_wday);
  out->wDay = uint16_t(tm.tm_mday);
  out->wHour = uint16_t(tm.tm_hour);
  out->wMinute = uint16_t(tm.tm_min);
  out->wSecond = uint16_t(tm.tm_sec);
  out->wMilliseconds =
      uint16_t(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
}

void Sleep(uint32_t milliseconds) {
  FakeClock& f = fake();
  void (*hook)(uint32_t) = nullptr;
  {
    std::lock_guard<std::mutex> g(f.lock);
    if (f.installed) {
      f.nanos += int64_t(milliseconds) * 1000000;
      hook = f.sleepHook;
    }
  }
  if (hook) {
    hook(milliseconds);
    return;
  }
  if (fakeClockInstalled()) return;
  if (milliseconds == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

void SleepOutsideClock(uint32_t milliseconds) {
  FakeClock& f = fake();
  void (*hook)(uint32_t) = nullptr;
  {
    std::lock_guard<std::mutex> g(f.lock);
    if (f.installed) hook = f.sleepHook;
  }
  // A test watching the sleeps sees these too; the fake clock stays.
  if (hook) {
    hook(milliseconds);
    return;
  }
  if (milliseconds == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

uint32_t GetTickCount() {
  int64_t c = 0;
  QueryPerformanceCounter(&c);
  return uint32_t(c / 1000000);
}

namespace test {

void installFakeClock(double startSeconds) {
  FakeClock& f = fake();
  std::lock_guard<std::mutex> g(f.lock);
  f.installed = true;
  f.nanos = int64_t(startSeconds * 1e9);
}

void removeFakeClock() {
  FakeClock& f = fake();
  std::lock_guard<std::mutex> g(f.lock);
  f.installed = false;
}

bool fakeClockInstalled() {
  FakeClock& f = fake();
  std::lock_guard<std::mutex> g(f.lock);
  return f.installed;
}

void advanceFakeClock(double seconds) {
  FakeClock& f = fake();
  std::lock_guard<std::mutex> g(f.lock);
  f.nanos += int64_t(seconds * 1e9);
}

void setSleepHook(void (*hook)(uint32_t)) {
  FakeClock& f = fake();
  std::lock_guard<std::mutex> g(f.lock);
  f.sleepHook = hook;
}

void setFakeLocalTime(const SYSTEMTIME& time) {
  FakeClock& f = fake();
  std::lock_guard<std::mutex> g(f.lock);
  f.local = time;
}

}  // namespace test
}  // namespace platform
