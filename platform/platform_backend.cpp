// The backend choice and the platform's reporter.
#include "platform/platform_backend.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "platform/process.h"

namespace platform {

namespace {

// Headless until the program asks for the automatic choice (the game
// does; test programs keep it).
struct Choice {
  PlatformBackend fallback = PlatformBackend::kHeadless;
  bool automatic = false;
};

std::mutex g_lock;

Choice& choice() {
  static Choice c;
  return c;
}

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

PlatformBackend platformBackend() {
  const std::string forced = getEnvironment("ENGINE_PLATFORM");
  if (forced == "sdl") return PlatformBackend::kSdl;
  if (forced == "headless") return PlatformBackend::kHeadless;
  std::lock_guard<std::mutex> g(g_lock);
  const Choice& c = choice();
  if (c.automatic) return hasDisplay() ? PlatformBackend::kSdl : PlatformBackend::kHeadless;
  return c.fallback;
}

void setDefaultPlatformBackend(PlatformBackend backend, bool automatic) {
  std::lock_guard<std::mutex> g(g_lock);
  choice().fallback = backend;
  choice().automatic = automatic;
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
