// The game's entry point: the one application object runs the whole program.
#include <string>
#include <vector>

#include "app/application.h"
#include "app/exit_report.h"
#include "core/log.h"
#include "core/missing_resources.h"
#include "platform/backends/platform_backends.h"
#include "platform/d3d9/d3d9_backend.h"
#include "platform/files.h"
#include "platform/platform_backend.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // The platform's backends report into the log. The game draws through the
  // OpenGL device when a context can be made and falls back to the software
  // device (with one line saying why) otherwise; ENGINE_D3D9 may force
  // either. The window, input and sound take SDL on a display
  // (ENGINE_PLATFORM may force either backend), headless otherwise. Both are
  // chosen before the application makes its services.
  // Lines reported before the application has made its log (the backend
  // choice below) wait for it.
  static std::vector<std::string> early;
  platform::setPlatformReporter([](const std::string& line) {
    if (g_log) {
      logWarning("%s", line.c_str());
    } else {
      early.push_back(line);
    }
  });
  platform::installPlatformBackends();
  platform::setDefaultD3D9Backend(platform::D3D9Backend::kAutomatic);
  platform::setDefaultPlatformBackend(platform::PlatformBackend::kHeadless, true);
  // Made here, not as a file-scope global: its constructor connects services
  // that are globals of other files, which are only sure to exist once main
  // runs. Static, so it outlives main like the other globals.
  static Application application;
  for (const std::string& line : early) logWarning("%s", line.c_str());
  early.clear();
  // The game plays what its run-time root holds; without one it has none.
  application.requiresRunTimeRoot = true;
  int result = application.run(nullptr, nullptr, argc > 1 ? argv[1] : "", 1);
  std::string log = g_log ? g_log->outputPath() : std::string();
  if (!log.empty()) log = platform::toHostPath(log);
  // A run that goes on without its content says so where it was started.
  const MissingResources missing = missingResources();
  if (missing.count > 0) {
    platform::writeStandardError(
        missingResourcesLine(missing.count, missing.atLeast, missing.first, log));
  }
  const MissingResources damaged = damagedResources();
  if (damaged.count > 0) {
    platform::writeStandardError(
        damagedResourcesLine(damaged.count, damaged.atLeast, damaged.first, log));
  }
  // A GPU that stalled is told once: it came back, or the run ended on it.
  const platform::GpuStalls stalls = platform::gpuStalls();
  const bool gpuGone = stalls.stalls > stalls.recoveries;
  if (!gpuGone && stalls.stalls > 0) {
    platform::writeStandardError(gpuStallLine(stalls.stalls, stalls.recoveries, log));
  }
  if (result != 0) platform::writeStandardError(exitReportLine(result, log, gpuGone));
  return result;
}
