// The backend choice and the platform's reporter.
#include "platform/platform_backend.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/process.h"

namespace platform {

namespace {

std::mutex g_lock;

// The backend chosen: made once, the first time it is asked or when the
// program states its default, and read without a lock afterwards.
constexpr int kUnchosen = -1;
std::atomic<int> g_chosen{kUnchosen};

PlatformReporter& reporter() {
  static PlatformReporter r;
  return r;
}

std::set<std::string>& reported() {
  static std::set<std::string> kinds;
  return kinds;
}

bool hasDisplay() {
  return !getEnvironment("DISPLAY").empty() || !getEnvironment("WAYLAND_DISPLAY").empty();
}

}  // namespace

bool platformBackendForced() {
  const std::string forced = getEnvironment("ENGINE_PLATFORM");
  return forced == "sdl" || forced == "headless";
}

namespace {

// ENGINE_PLATFORM first, then the program's default.
PlatformBackend choose(PlatformBackend fallback, bool automatic, std::string* why) {
  const std::string forced = getEnvironment("ENGINE_PLATFORM");
  if (forced == "sdl" || forced == "headless") {
    *why = "ENGINE_PLATFORM=" + forced;
    return forced == "sdl" ? PlatformBackend::kSdl : PlatformBackend::kHeadless;
  }
  if (!automatic) {
    *why = "the program's choice";
    return fallback;
  }
  *why = hasDisplay() ? "a display is there" : "no display";
  return hasDisplay() ? PlatformBackend::kSdl : PlatformBackend::kHeadless;
}

}  // namespace

PlatformBackend platformBackend() {
  int chosen = g_chosen.load(std::memory_order_acquire);
  if (chosen == kUnchosen) {
    std::string why;
    int expected = kUnchosen;
    g_chosen.compare_exchange_strong(expected, int(choose(PlatformBackend::kHeadless, false, &why)),
                                     std::memory_order_acq_rel);
    chosen = g_chosen.load(std::memory_order_acquire);
  }
  return PlatformBackend(chosen);
}

void setDefaultPlatformBackend(PlatformBackend backend, bool automatic) {
  std::string why;
  const PlatformBackend chosen = choose(backend, automatic, &why);
  g_chosen.store(int(chosen), std::memory_order_release);
  // The program's own start-up choice is logged, once.
  if (automatic) {
    platformReportOnce("platform backend",
                       std::string("Platform backend: ") +
                           (chosen == PlatformBackend::kSdl ? "SDL" : "headless") + " (" + why +
                           ")");
  }
}

void setPlatformReporter(PlatformReporter r) {
  std::lock_guard<std::mutex> g(g_lock);
  reporter() = std::move(r);
}

void platformReport(const std::string& line) {
  PlatformReporter r;
  {
    std::lock_guard<std::mutex> g(g_lock);
    r = reporter();
  }
  if (r) {
    r(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

void platformReportOnce(const std::string& kind, const std::string& line) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (!reported().insert(kind).second) return;
  }
  platformReport(line);
}

namespace test {

void forgetPlatformReports() {
  std::lock_guard<std::mutex> g(g_lock);
  reported().clear();
}

}  // namespace test

}  // namespace platform
