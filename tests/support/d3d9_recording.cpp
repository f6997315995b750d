// Every test program records the software device's calls and draws: many
// tests read the record, and they expect it kept from the program's start.
// Built into each test program itself (not taken from the support library,
// whose objects are linked only when something names them).
#include "platform/d3d9/d3d9_test.h"

namespace {

const bool g_recordingOn = [] {
  platform::test::setD3D9Recording(true);
  return true;
}();

}  // namespace
