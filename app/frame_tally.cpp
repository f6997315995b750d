// The main loop's count of the frames drawn under each scene (see
// frame_tally.h).
#include "app/frame_tally.h"

#include "core/log.h"
#include "platform/clock.h"

// A change of scene logs the old tally before this frame is counted. The name and start time come
// from a scene's first frame only, while the end moves with each one.
void FrameTally::frame(uint32_t object, const char* name, int64_t start, int64_t end) {
  if (m_frames > 0 && object != m_object) flush();
  if (m_frames == 0) {
    m_object = object;
    m_name = name ? name : "";
    m_start = start;
  }
  ++m_frames;
  m_end = end;
}

void FrameTally::flush() {
  if (m_frames > 0) {
    int64_t frequency = 0;
    platform::QueryPerformanceFrequency(&frequency);
    // An unusable frequency or an empty span gives 0 seconds and a rate of 0 instead of a division
    // by zero. For example, 120 frames over 2 seconds log as 60.0 a second.
    const double seconds =
        frequency > 0 && m_end > m_start ? double(m_end - m_start) / double(frequency) : 0.0;
    const double rate = seconds > 0.0 ? double(m_frames) / seconds : 0.0;
    logInfo("Frames of scene [%s]: %d in %.2f s (%.1f a second)", m_name.c_str(), m_frames,
            seconds, rate);
  }
  m_frames = 0;
  m_object = 0;
  m_name.clear();
}
