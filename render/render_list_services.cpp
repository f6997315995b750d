/*
 * Keeps the connected services and picks the section that the render lists lock, which a scoped
 * lock enters by retrying and leaves when it is destroyed.
 */
#include "render/render_list_services.h"

#include "platform/clock.h"
#include "platform/process.h"

RenderListServices& renderListServices() {
  static RenderListServices services;
  return services;
}

// The choice is made at each call, so connecting the sound service changes what later callers get;
// a lock already held still leaves the section it entered.
platform::CriticalSection& renderListSection() {
  if (RenderListSoundService* sound = renderListServices().sound) return sound->soundSection();
  static platform::CriticalSection own;
  return own;
}

SoundSectionLock::SoundSectionLock() : SoundSectionLock(&renderListSection()) {}

SoundSectionLock::SoundSectionLock(platform::CriticalSection* section) : m_section(section) {
  if (!m_section) return;
  while (!m_section->tryEnter()) platform::SleepOutsideClock(1);
}

SoundSectionLock::~SoundSectionLock() {
  if (m_section) m_section->leave();
}
