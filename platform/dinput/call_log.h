// The record of the DirectInput calls, for tests (test::directInputCalls).
// Internal to platform/dinput/.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/dinput.h"

namespace platform {
namespace dinput {

// Recorded like the calls a test can make fail, but never failing.
constexpr uint32_t kUnacquireCall = uint32_t(test::DirectInputCall::GetDeviceData) + 1;

// Whether this thread owns the call record below.
inline thread_local bool t_ownsCallLog = false;

// The call record for tests. A long run reads the devices every frame, so
// it keeps the latest calls in bounded lists of entries that name their
// device by an index into a table of names (0: the DirectInput object),
// and makes their texts only when a test asks. The thread of the first
// call (the game's) writes a ring of its own without the lock and without
// an atomic read-modify-write; calls of other threads go under the lock
// into a second list, each stamped with the number of the first thread's
// calls before it, and reading merges the two.
struct CallLog {
  static constexpr uint64_t kSize = 8192;
  static constexpr uint32_t kMaxNames = 0xFFFFFF;  // the device field's range

  struct OtherCall {
    uint64_t after;  // the owner's calls before this one
    uint32_t call;
    uint32_t device;
  };

  bool owner = false;  // whether a thread owns it yet; under the lock
  // The owner's calls: each entry holds the low half of its position, the
  // call and the device; the position tells an entry that the owner has
  // overwritten meanwhile.
  std::atomic<uint64_t> ring[kSize] = {};
  std::atomic<uint64_t> count{0};  // the owner's calls so far
  uint64_t start = 0;              // the owner's position at the last clear; under the lock
  std::deque<OtherCall> others;    // under the lock
  std::vector<std::string> names{std::string()};  // under the lock

  static bool owned() { return t_ownsCallLog; }
  // A call of the owner, with or without the lock.
  void addOwn(uint32_t call, uint32_t device) {
    const uint64_t at = count.load(std::memory_order_relaxed);
    ring[at % kSize].store(uint64_t(uint32_t(at)) << 32 | uint64_t(call) << 24 | device,
                           std::memory_order_relaxed);
    count.store(at + 1, std::memory_order_release);
  }
  // A call under the lock; the first one names the owner.
  void add(uint32_t call, uint32_t device) {
    if (!owner) owner = t_ownsCallLog = true;
    if (owned()) return addOwn(call, device);
    if (others.size() >= kSize) others.pop_front();
    others.push_back(OtherCall{count.load(std::memory_order_acquire), call, device});
  }
  // Under the lock.
  void clear() {
    start = count.load(std::memory_order_acquire);
    others.clear();
  }
  // The index of a device name; names only ever join the table, and only
  // once each (past the field's range, new names share its last index).
  uint32_t nameId(const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return uint32_t(i);
    }
    if (names.size() > kMaxNames) return kMaxNames;
    names.push_back(name);
    return uint32_t(names.size() - 1);
  }
  // The texts of the latest calls since the clear, oldest first; under the
  // lock.
  std::vector<std::string> texts() const;
};

}  // namespace dinput
}  // namespace platform
