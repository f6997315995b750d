// One sound object of the sound system, as far as other subsystems reach it.
// Until the mixer lands a sound plays nothing; it keeps what was asked of it
// (the fade and its flags) so that the callers' requests can be read back.
#pragma once

#include <cstdint>

#include "render/movie_texture_instance.h"

class Sound : public MovieSoundService {
 public:
  // Flag bit: the sound system deletes the sound once it has finished.
  static constexpr uint32_t kAutoRelease = 0x2000;

  // Fades the volume to 0 over that many seconds.
  void fadeOut(float seconds) override {
    fading = true;
    fadeSeconds = seconds;
  }
  void addFlags(uint32_t bits) override { flags |= bits; }

  uint32_t flags = 0;
  bool fading = false;
  float fadeSeconds = 0.0f;
};
