// What the controllers and their steppers share: the finite check of a
// loaded vector and the time frame of the game clocks as they stand.
#pragma once

#include <cmath>

#include "core/game_time.h"
#include "core/vector3.h"

// Whether all three components are numbers within range.
inline bool finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The frame that keeps the deltas the clocks last gave.
inline TimeFrame frameNow() {
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
  return frame;
}
