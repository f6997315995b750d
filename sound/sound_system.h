// The sound system. Thin stand-in until sound lands: there is no device; it
// holds the critical section that guards all sound state, which the render
// lists also take while they prepare and draw.
#pragma once

#include "platform/process.h"
#include "render/render_list_services.h"

struct TimeFrame;

class SoundSystem : public RenderListSoundService {
 public:
  bool start() { return true; }
  void update(const TimeFrame& frame, int flag) {}
  void shutdown() {}

  platform::CriticalSection& soundSection() override { return m_section; }

 private:
  platform::CriticalSection m_section;
};

extern SoundSystem* g_sound;
