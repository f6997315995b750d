// The time frame of the game clocks as they stand, for the application's
// units that act outside the main loop's own frame.
#pragma once

#include "core/game_time.h"

// The frame that keeps the deltas the clocks last gave.
inline TimeFrame currentFrame() {
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
  return frame;
}
