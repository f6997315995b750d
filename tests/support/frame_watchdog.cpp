// The frame watchdog's thread.
#include "tests/support/frame_watchdog.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

FrameWatchdog::FrameWatchdog(std::string what, double seconds)
    : m_what(std::move(what)),
      m_bound(seconds),
      m_last(std::chrono::steady_clock::now()),
      m_thread([this] { watch(); }) {}

FrameWatchdog::~FrameWatchdog() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

void FrameWatchdog::frameEnded() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_last = std::chrono::steady_clock::now();
    ++m_frames;
  }
  m_changed.notify_all();
}

int FrameWatchdog::frames() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_frames;
}

void FrameWatchdog::watch() {
  const auto bound = std::chrono::duration_cast<std::chrono::steady_clock::duration>(m_bound);
  std::unique_lock<std::mutex> g(m_lock);
  while (!m_stop) {
    // Each frame that ends moves the deadline on; a wake-up re-reads it.
    const auto deadline = m_last + bound;
    if (std::chrono::steady_clock::now() < deadline) {
      m_changed.wait_until(g, deadline);
      continue;
    }
    std::fprintf(stderr,
                 "FrameWatchdog: [%s] ended no frame in %g s (after %d frames): the frame "
                 "never ends; the test program stops here\n",
                 m_what.c_str(), m_bound.count(), m_frames);
    std::fflush(stderr);
    std::_Exit(kExitCode);
  }
}
