#include "platform/d3d9/present_pacer.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/display.h"

namespace platform {

namespace {

int64_t counterNow() {
  int64_t now = 0;
  QueryPerformanceCounter(&now);
  return now;
}

int64_t counterFrequency() {
  int64_t frequency = 1;
  QueryPerformanceFrequency(&frequency);
  return std::max<int64_t>(frequency, 1);
}

// Sleeps in whole milliseconds until the counter reaches `target`: at most
// a millisecond late, and the ticks stay on their grid whatever the lateness.
void waitUntil(int64_t target) {
  const int64_t frequency = counterFrequency();
  for (int64_t now = counterNow(); now < target; now = counterNow()) {
    const int64_t milliseconds = ((target - now) * 1000 + frequency - 1) / frequency;
    Sleep(uint32_t(std::min<int64_t>(std::max<int64_t>(milliseconds, 1), 1000)));
  }
}

}  // namespace

int refreshesPerFrame(uint32_t presentationInterval) {
  switch (presentationInterval) {
    case D3DPRESENT_INTERVAL_IMMEDIATE: return 0;
    case D3DPRESENT_INTERVAL_TWO: return 2;
    case D3DPRESENT_INTERVAL_THREE: return 3;
    case D3DPRESENT_INTERVAL_FOUR: return 4;
    default: return 1;  // D3DPRESENT_INTERVAL_DEFAULT and _ONE
  }
}

uint32_t refreshRateOf(const D3DPRESENT_PARAMETERS& parameters) {
  if (!parameters.Windowed && parameters.FullScreen_RefreshRateInHz != 0) {
    return parameters.FullScreen_RefreshRateInHz;
  }
  DEVMODEA mode;
  if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 0) {
    return mode.dmDisplayFrequency;
  }
  return 60;
}

void PresentPacer::presented(const D3DPRESENT_PARAMETERS& parameters) {
  const int refreshes = refreshesPerFrame(parameters.PresentationInterval);
  const int64_t now = counterNow();
  if (refreshes == 0 || m_lastDue == kNone) {
    // Shown at once; a later paced frame counts its refreshes from here.
    m_lastDue = refreshes == 0 ? kNone : now;
    return;
  }
  const int64_t refresh = std::max<int64_t>(counterFrequency() / refreshRateOf(parameters), 1);
  // This frame shows at the first refresh the interval allows that has not
  // passed yet.
  int64_t due = m_lastDue + refreshes * refresh;
  if (due < now) due += (now - due + refresh - 1) / refresh * refresh;
  // The chain holds one frame back: the Present returns once the one
  // before it is on the screen.
  waitUntil(m_lastDue);
  m_lastDue = due;
}

}  // namespace platform
