// The sound resource tables of the five channels. The resources themselves
// (sources, buffers, voices) come with the sound resources; until then the
// tables are empty and an update has nothing to decode or refill.
#pragma once

#include <atomic>
#include <cstdint>

struct TimeFrame;

class SoundPackages {
 public:
  // The decoding thread's work of one cycle, with the sound lock held.
  void update(const TimeFrame& frame);
  // Every resource released (at shutdown and destruction).
  void releaseAll();

  // How many updates ran (the thread's work, for statistics and tests).
  int64_t updates() const { return m_updates.load(); }
  int32_t resourceCount() const { return 0; }
  // The world-clock time (seconds) of the last update's frame.
  double lastWorldTime() const { return m_lastWorldTime.load(); }
  // Called inside every update (tests watch the thread's work with it).
  using UpdateObserver = void (*)(void* user);
  void setUpdateObserver(UpdateObserver observer, void* user) {
    m_observer = observer;
    m_observerUser = user;
  }

 private:
  std::atomic<int64_t> m_updates{0};
  std::atomic<double> m_lastWorldTime{0.0};
  std::atomic<UpdateObserver> m_observer{nullptr};
  void* m_observerUser = nullptr;
};
