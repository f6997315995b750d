#include "sound/sound_packages.h"

#include "core/game_time.h"

void SoundPackages::update(const TimeFrame& frame) {
  m_lastWorldTime = frame.real().total;
  ++m_updates;
  if (UpdateObserver observer = m_observer.load()) observer(m_observerUser);
}

void SoundPackages::releaseAll() {}
