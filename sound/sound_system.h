// The sound system. Thin stand-in until sound lands: there is no device and
// no sound plays; it holds the critical section that guards all sound state,
// which the render lists also take while they prepare and draw, and the
// volume record that the options copy in and out.
#pragma once

#include "core/matrix34.h"
#include "platform/process.h"
#include "render/render_list_services.h"
#include "sound/sound_volume_settings.h"

class Scene;
struct TimeFrame;

class SoundSystem : public RenderListSoundService {
 public:
  bool start() { return true; }
  void update(const TimeFrame& frame, int flag) {}
  void shutdown() {}

  platform::CriticalSection& soundSection() override { return m_section; }

  // The scene whose sounds play (null detaches); taken under the lock.
  void setScene(Scene* scene) {
    m_section.enter();
    m_scene = scene;
    m_section.leave();
  }
  Scene* scene() const { return m_scene; }

  // Re-applies the current volumes to every sound of the channel lists,
  // under the sound lock; false when a sound refused it. Without sounds
  // there is nothing to refuse; `volumeRefreshes` counts the passes.
  bool refreshAllVolumes() {
    m_section.enter();
    ++volumeRefreshes;
    m_section.leave();
    return true;
  }
  // The wave-out mixer's master volume control arrives with sound; until
  // then the record's master is the only master volume.
  bool hasSystemVolume() const { return false; }
  float getSystemVolume() const { return m_systemVolume; }
  void setSystemVolume(float volume) { m_systemVolume = volume; }

  SoundVolumeSettings volumes;
  int volumeRefreshes = 0;
  // The soft 3D attenuation curve of the sound settings and the listener it
  // measures from.
  struct Attenuation {
    bool soft = true;
    float minDistance = -2.0f;
    float maxDistance = 100.0f;
    float minValue = 0.01f;
    float maxValue = 1.0f;
  };
  Attenuation attenuation;
  Vector3 listenerPosition;

 private:
  platform::CriticalSection m_section;
  Scene* m_scene = nullptr;
  float m_systemVolume = 1.0f;
};

extern SoundSystem* g_sound;
