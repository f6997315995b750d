/*
 * Turns the recorded calls back into text, merging the owning thread's ring with the list of other
 * threads' calls into one sequence, oldest first.
 */
#include "platform/dinput/call_log.h"

#include <algorithm>

namespace platform {
namespace dinput {
namespace {

// Indexed by the call number, so the order must follow DirectInputCall, with kUnacquireCall (11)
// last.
const char* const kCallNames[] = {"Create",        "EnumDevices",   "CreateDevice",
                                  "GetCapabilities", "EnumObjects", "SetCooperativeLevel",
                                  "SetDataFormat", "SetProperty",   "Acquire",
                                  "Poll",          "GetDeviceData", "Unacquire"};

}  // namespace

std::vector<std::string> CallLog::texts() const {
  std::vector<std::string> out;
  auto text = [&](uint32_t call, uint32_t device) {
    const std::string& name = names[device];
    out.push_back(name.empty() ? std::string(kCallNames[call]) : name + "." + kCallNames[call]);
  };
  const uint64_t end = count.load(std::memory_order_acquire);
  // After 10,000 calls the ring still holds 1,808 to 9,999, unless the last clear came later.
  uint64_t at = std::max(start, end > kSize ? end - kSize : 0);
  auto ownUpTo = [&](uint64_t limit) {
    for (; at < limit; ++at) {
      const uint64_t entry = ring[at % kSize].load(std::memory_order_relaxed);
      // Overwritten by the owner since `end` was read: no longer among
      // the latest.
      if (uint32_t(entry >> 32) != uint32_t(at)) continue;
      text(uint32_t(entry >> 24) & 0xFF, uint32_t(entry) & 0xFFFFFF);
    }
  };
  for (const OtherCall& c : others) {
    ownUpTo(std::min(c.after, end));
    text(c.call, c.device);
  }
  ownUpTo(end);
  // Both sources can hold kSize entries, so the merged list is cut to its latest.
  if (out.size() > kSize) out.erase(out.begin(), out.end() - long(kSize));
  return out;
}

}  // namespace dinput
}  // namespace platform
