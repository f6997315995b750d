// The game's entry point: the one application object runs the whole program.
#include "app/application.h"
#include "app/exit_report.h"
#include "core/log.h"
#include "platform/files.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // Made here, not as a file-scope global: its constructor connects services
  // that are globals of other files, which are only sure to exist once main
  // runs. Static, so it outlives main like the other globals.
  static Application application;
  int result = application.run(nullptr, nullptr, argc > 1 ? argv[1] : "", 1);
  if (result != 0) {
    std::string log = g_log ? g_log->outputPath() : std::string();
    platform::writeStandardError(exitReportLine(result, log.empty() ? log : platform::toHostPath(log)));
  }
  return result;
}
