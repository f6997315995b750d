/*
 * Logs the program's build time and the data versions between rules of dashes, or a single error
 * when the time cannot be had.
 */
#include "app/build_stamp.h"

#include <string>

#include "core/folders.h"
#include "core/log.h"
#include "platform/files.h"

namespace {

const char kStampRule[] = "--------------------------------------------";
// sizeof counts the terminator, so 44 dashes make 45.
static_assert(sizeof kStampRule == 45, "the stamp's rule is 44 dashes");

}  // namespace

bool writeBuildStamp() {
  platform::FILETIME built;
  std::string when;
  if (platform::GetExecutableFileTime(&built)) {
    // The cast must precede the shift, since shifting a 32-bit value by 32 is undefined.
    when = fileTimeCtimeText(uint64_t(built.dwHighDateTime) << 32 | built.dwLowDateTime);
  }
  // Catches both an unread file time and an empty conversion.
  if (when.empty()) return logError("GAME VERSION UNDEFINED");
  logSystem("%s", kStampRule);
  logSystem("Build from: [%s]", when.c_str());
  logSystem("%s", kStampRule);
  logSystem("Data version base = %08X, runtime = %08X", 0, 35);
  logSystem("%s", kStampRule);
  return true;
}
