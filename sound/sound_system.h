// The sound system. Thin stand-in until sound lands: there is no device.
#pragma once

struct TimeFrame;

class SoundSystem {
 public:
  bool start() { return true; }
  void update(const TimeFrame& frame, int flag) {}
  void shutdown() {}
};

extern SoundSystem* g_sound;
