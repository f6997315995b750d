// The fixed-step loop of the particle layers: one call per step that the
// time frame hands out, bounded so that no effect file or saved game can
// stall a frame.
#pragma once

#include <cstdint>

#include "core/game_time.h"

// More sub-steps than this in one call are dropped: even a whole second of
// motion at 1/85 s or of emission at the shortest cycle stays below it.
constexpr int32_t kMaxParticleSubSteps = 20000;

// Runs `body(frame)` for the first step and for every further step of
// `frame` (beginSteps with `step` and `scale`, then nextStep).
template <typename Body>
void forEachStep(TimeFrame& frame, double step, double scale, Body body) {
  frame.beginSteps(step, scale);
  // A scaled step that is not a positive length (a time scale of 0 or
  // below, or one so small that the step vanishes) would hand out steps of
  // no time, or of negative time, for ever: the frame is one step then.
  if (!(step * scale > 0.0)) {
    body(static_cast<const TimeFrame&>(frame));
    return;
  }
  int32_t steps = 0;
  do {
    body(static_cast<const TimeFrame&>(frame));
  } while (++steps < kMaxParticleSubSteps && frame.nextStep());
}
