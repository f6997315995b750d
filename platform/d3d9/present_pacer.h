// The display's pace for a device's Present, shared by every device: a
// swap chain whose presentation interval is not immediate shows at most one
// frame every interval's count of refreshes, on the refresh rate's ticks,
// and holds one frame queued, so a Present made while the previous frame
// still waits for its refresh waits for that refresh (on the platform
// clock: a fake clock moves instead). A window whose host swap already
// waited for its blank leaves nothing more to wait for here.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

namespace platform {

// Refreshes per shown frame of a presentation interval; 0 for immediate.
// DEFAULT is ONE, as Direct3D 9 has it.
int refreshesPerFrame(uint32_t presentationInterval);

// The refresh rate a swap chain presents at: a full-screen chain's own,
// else the display's current one, 60 Hz when the display gives none.
uint32_t refreshRateOf(const D3DPRESENT_PARAMETERS& parameters);

class PresentPacer {
 public:
  // After each successful Present with the chain's parameters.
  void presented(const D3DPRESENT_PARAMETERS& parameters);
  // Forgets the refresh the last frame was due at (a Reset, a lost device):
  // the next frame shows at once.
  void restart() { m_lastDue = kNone; }

 private:
  static constexpr int64_t kNone = INT64_MIN;
  // Counter time of the refresh that shows the last presented frame.
  int64_t m_lastDue = kNone;
};

}  // namespace platform
