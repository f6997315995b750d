#include "render/resource_manager.h"

#include "core/game_time.h"

namespace resource_ageing {

bool spend(double& accumulator) {
  // The third real-time clock: unscaled and never paused.
  if (g_gameTime) accumulator += g_gameTime->real3.delta;
  if (accumulator < 1.0) return false;
  if (accumulator > 2.0) {
    accumulator = 0.0;
  } else {
    accumulator -= 1.0;
  }
  return true;
}

int32_t visitsPerPass(int32_t itemCount) { return itemCount >= 200 ? 50 : itemCount / 4 + 1; }

}  // namespace resource_ageing
