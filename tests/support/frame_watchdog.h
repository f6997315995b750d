// A bound on how long a run of the engine in a test may go without ending a
// frame: a thread of the test's own waits for the frames the run reports,
// and when none ends within the bound it writes what was running and how
// far it got to standard error and ends the test program with a failure.
// A frame that never ends (a GPU that never finishes, a wait that never
// returns) so fails its test in bounded time instead of hanging the run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class FrameWatchdog {
 public:
  // Exit code of a program the watchdog ended.
  static constexpr int kExitCode = 124;

  // Starts watching `what` (named in the message); the first frame counts
  // from now.
  FrameWatchdog(std::string what, double seconds);
  ~FrameWatchdog();
  FrameWatchdog(const FrameWatchdog&) = delete;
  FrameWatchdog& operator=(const FrameWatchdog&) = delete;

  // A frame ended: the next one has the whole bound again.
  void frameEnded();
  int frames() const;

 private:
  void watch();

  const std::string m_what;
  const std::chrono::duration<double> m_bound;
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::chrono::steady_clock::time_point m_last;
  int m_frames = 0;
  bool m_stop = false;
  std::thread m_thread;
};
