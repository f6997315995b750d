// The GPU's progress through the commands of the process's context, and
// every wait on it. Commands are grouped by marks: a mark closes the
// commands issued since the one before with a fence and hands them to the
// driver. A resource the GPU reads or writes is stamped with the group its
// commands belong to (`current`); whatever has to wait for the GPU to be
// done with it (a read-back, an upload into it, a present, a driver's
// queue grown too long) waits for that group's fence through `reach`, in
// short slices, never longer in all than the wait bound. A GPU that has
// not passed a fence by then is taken for one that never will: the
// timeline gives up on it once (one line, with the ring of the last draws
// it was handed), every device of the context counts as lost, and no
// further wait is made until the GPU has passed every fence given it
// (`cameBack`, asked without waiting when a device is made again).
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/d3d9_gl/gl_draw_ring.h"

namespace platform {
namespace gl {

// How long the waits of one stall may last in all before the GPU is given
// up on.
constexpr uint32_t kEventWaitBoundMs = 10000;
// How long one slice of a wait waits in the driver, asleep.
constexpr uint32_t kWaitSliceMs = 20;
// Groups of commands the driver may hold before the next mark waits for
// the oldest: a driver's own queue of groups is not bounded in time, so it
// is never let fill.
constexpr size_t kMostGroupsInFlight = 8;

class GpuTimeline {
 public:
  GpuTimeline() = default;
  GpuTimeline(const GpuTimeline&) = delete;
  GpuTimeline& operator=(const GpuTimeline&) = delete;

  // The group that commands issued now belong to.
  uint64_t current() const { return m_current; }
  // Closes the current group with a fence and hands it to the driver;
  // first waits for the oldest group in flight when too many are.
  void mark();
  // Waits until the GPU has run every group up to `group` (closing the
  // current one first when it is among them). False, without waiting, once
  // the GPU was given up on; false when this wait runs out, `what` naming
  // the wait in the one line.
  bool reach(uint64_t group, const char* what);
  // Waits for everything issued so far.
  bool reachAll(const char* what) { return reach(m_current, what); }
  // Without waiting: whether the GPU has run group `group`.
  bool passed(uint64_t group);

  // Whether the GPU was given up on and has not come back.
  bool stalled() const { return m_stalled; }
  // Gives up on the GPU: the one line (naming `what` was waited for) and
  // the ring of the last draws; every device counts as lost from now on.
  void giveUp(const std::string& what);
  // True when the GPU is not stalled, or has now passed every fence it was
  // given (then counted as a recovery). The first ask after a stall waits
  // for the GPU within the bound; later ones only look.
  bool cameBack();
  // Stalls the GPU came back from in this process, and stalls in all.
  int recoveries() const { return m_recoveries; }
  int stalls() const { return m_stalls; }

  DrawRing& draws() { return m_draws; }

 private:
  struct Fence {
    uint64_t group;
    void* sync;
  };
  enum class Slice { kPassed, kRanOut, kFailed };
  // One slice of waiting for the oldest fence (dropped once passed).
  Slice waitSlice();
  // Waits for the oldest fence in slices; false when the bound ran out.
  bool waitOldest(const char* what);
  // Drops the fences the GPU has passed, oldest first, without waiting.
  void retirePassed();
  // Waits for every fence in flight, in slices, at most `boundMs` in all;
  // true when the GPU passed them all. Gives up on nothing.
  bool waitAll(uint32_t boundMs);

  std::deque<Fence> m_fences;
  uint64_t m_current = 1;
  uint64_t m_passed = 0;
  // Milliseconds waited in vain on the oldest fence so far.
  uint32_t m_waitedMs = 0;
  bool m_stalled = false;
  // The GPU was waited for once since it stalled, to see it come back.
  bool m_waitedForReturn = false;
  int m_stalls = 0;
  int m_recoveries = 0;
  DrawRing m_draws;
};

// The wait bound in force (kEventWaitBoundMs unless a test set another).
uint32_t waitBoundMs();

// The timeline of the process's context (one context serves the process).
GpuTimeline& gpuTimeline();

// The GPU's use of one resource: the group of the last command that read
// or wrote it.
class GpuUse {
 public:
  // Stamped by every draw, clear and copy that reads or writes the resource.
  void used() const { m_group = gpuTimeline().current(); }
  // Waits, within the bound, until the GPU is done with the resource, before
  // the CPU reads it or replaces what the GPU reads; false when the GPU
  // stalled.
  bool idle(const char* what) const { return gpuTimeline().reach(m_group, what); }
  // Without waiting: whether the GPU may still read or write it.
  bool busy() const { return !gpuTimeline().passed(m_group); }

 private:
  mutable uint64_t m_group = 0;
};

namespace test {
// While on, every fence counts as one the GPU never reaches: each slice of
// a wait answers at once as one that ran out, and no fence passes.
void holdGpu(bool on);
// The wait bound in milliseconds (0: kEventWaitBoundMs again).
void setWaitBoundMs(uint32_t ms);
}  // namespace test

}  // namespace gl
}  // namespace platform
