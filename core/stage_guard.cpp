#include "core/stage_guard.h"

#include <exception>

#include "platform/fault_guard.h"

namespace {

// Names the innermost stage for a fault's report while the body runs.
struct StageScope {
  explicit StageScope(const char* stage) : previous(platform::faultStage()) {
    platform::setFaultStage(stage);
  }
  ~StageScope() { platform::setFaultStage(previous); }
  const char* previous;
};

}  // namespace

bool runGuarded(const char* stage, const std::function<bool()>& body) {
  StageScope scope(stage);
  try {
    return body();
  } catch (const std::exception& e) {
    writeCrashReport(stage, e.what());
  } catch (...) {
    writeCrashReport(stage, "C++ exception");
  }
  return false;
}

void runGuardedVoid(const char* stage, const std::function<void()>& body) {
  runGuarded(stage, [&] {
    body();
    return true;
  });
}
