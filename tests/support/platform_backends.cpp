// Every test program has the platform's backends registered from its start,
// as the game registers them in main; each test still chooses which serves.
// Built into each test program itself, like d3d9_recording.cpp.
#include "platform/backends/platform_backends.h"

namespace {

const bool g_backendsInstalled = [] {
  platform::installPlatformBackends();
  return true;
}();

}  // namespace
