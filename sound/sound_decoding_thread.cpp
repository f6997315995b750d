// The sound decoding thread: the program's one worker thread. Each cycle it
// takes the sound lock and lets the sound resources refill their streaming
// buffers and decode ahead, then waits for the period. The sound system's
// destructor stops it cooperatively: the enabled flag is cleared under the
// lock, the wait is woken and the thread is joined.
#include <exception>

#include "core/log.h"
#include "core/stage_guard.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "sound/sound_packages.h"
#include "sound/sound_system.h"

namespace {

// The lock, taken with the spin, for the length of a scope; left whatever
// way the scope ends, so that a cycle that throws cannot keep it. The
// thread's spin waits outside the clock service, so that it never moves a
// test's fake time.
class DecodingLockScope {
 public:
  explicit DecodingLockScope(SoundSystem& sound) : m_sound(sound) {
    while (!m_sound.soundSection().tryEnter()) platform::SleepOutsideClock(1);
  }
  ~DecodingLockScope() { m_sound.leave(); }
  DecodingLockScope(const DecodingLockScope&) = delete;
  DecodingLockScope& operator=(const DecodingLockScope&) = delete;

 private:
  SoundSystem& m_sound;
};

int64_t decodingPeriodTicks() {
  int64_t frequency = 1;
  platform::QueryPerformanceFrequency(&frequency);
  int32_t period = soundConfig().threadPeriod;
  if (period < 1) period = 1;
  return frequency * period / 1000;
}

}  // namespace

TimeFrame SoundSystem::publishedFrame() {
  m_frameSection.enter();
  const TimeFrame frame = m_publishedFrame;
  m_frameSection.leave();
  return frame;
}

void SoundSystem::publishFrame(const TimeFrame& frame) {
  m_frameSection.enter();
  m_publishedFrame = frame;
  m_frameSection.leave();
}

bool SoundSystem::runDecodingCycle() {
  bool enabled = true;
  runGuarded("decoding sound buffers", [&] {
    DecodingLockScope lock(*this);
    if (!m_enabled.load()) {
      enabled = false;
      return true;
    }
    ++m_cycles;
    if (volumes.master.volume * volumes.master.factor > 0.0f) {
      m_packages->update(publishedFrame());
    }
    return true;
  });
  return enabled;
}

uint32_t SoundSystem::threadProcedure(void* argument) {
  auto* sound = static_cast<SoundSystem*>(argument);
  int64_t deadline = 0;
  platform::QueryPerformanceCounter(&deadline);
  while (true) {
    platform::WaitForEvent(sound->m_startEvent, 0xFFFFFFFFu);
    // The device puts out what played since the last cycle before the
    // refills (which would first mix it, inside the sound lock), and what
    // played during them after.
    platform::mixSoundOutput();
    if (!sound->runDecodingCycle()) return 0;
    platform::mixSoundOutput();
    // The next cycle is due one period after the last one was; a stop
    // ends the wait at once.
    deadline += decodingPeriodTicks();
    if (platform::WaitForEventUntil(sound->m_stopEvent, deadline)) {
      // Woken to stop: the next cycle sees the flag and ends the thread.
      continue;
    }
  }
}

void SoundSystem::stopThread() {
  if (!m_thread) {
    if (m_startEvent) platform::CloseEvent(m_startEvent);
    if (m_stopEvent) platform::CloseEvent(m_stopEvent);
    m_startEvent = m_stopEvent = nullptr;
    return;
  }
  m_section.enter();
  m_enabled = false;
  m_section.leave();
  platform::SetEvent(m_stopEvent);
  platform::SetEvent(m_startEvent);
  platform::CloseThread(m_thread);
  m_thread = nullptr;
  platform::CloseEvent(m_startEvent);
  platform::CloseEvent(m_stopEvent);
  m_startEvent = m_stopEvent = nullptr;
}
