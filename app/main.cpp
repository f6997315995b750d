// The game's entry point: the one application object runs the whole program.
#include "app/application.h"
#include "app/exit_report.h"
#include "core/log.h"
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
  platform::setPlatformReporter([](const std::string& line) { logWarning("%s", line.c_str()); });
  platform::installPlatformBackends();
  platform::setDefaultD3D9Backend(platform::D3D9Backend::kAutomatic);
  platform::setDefaultPlatformBackend(platform::PlatformBackend::kHeadless, true);
  // Made here, not as a file-scope global: its constructor connects services
  // that are globals of other files, which are only sure to exist once main
  // runs. Static, so it outlives main like the other globals.
  static Application application;
  // The game plays what its run-time root holds; without one it has none.
  application.requiresRunTimeRoot = true;
  int result = application.run(nullptr, nullptr, argc > 1 ? argv[1] : "", 1);
  if (result != 0) {
    std::string log = g_log ? g_log->outputPath() : std::string();
    platform::writeStandardError(exitReportLine(result, log.empty() ? log : platform::toHostPath(log)));
  }
  return result;
}
