// The frame passes' log of the debug switch "frame_pass_log": while it is
// on, each pass's time on the main thread (from its scope's start to its
// end: the recording of its draws, which the device may finish later) goes
// to the log as the pass ends, nested passes before the pass around them.
#pragma once

#include <cstdint>

#include "render/frame_passes.h"

class FramePassLog : public FramePassObserver {
 public:
  void passBegins(FramePass pass) override;
  void passEnds(FramePass pass) override;

 private:
  // Passes nest a few deep; deeper ones are not timed.
  static constexpr int kDepth = 8;
  int64_t m_starts[kDepth] = {};
  int m_open = 0;
};

// Turns the log on or off; the application calls it at every configuration
// pass. An observer of another (a benchmark's, a test's) keeps its place:
// the log is set only where none is, and taken away only where it is.
void logFramePasses(bool on);
