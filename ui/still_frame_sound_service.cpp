// The interface's one-shot sound requests: a set player, or the sound
// system's one-shot global play.
#include "ui/still_frame_sound_service.h"

#include "sound/sound_system.h"

std::function<void(const StillFrameOneShot&)>& stillFrameOneShotSound() {
  static std::function<void(const StillFrameOneShot&)> player;
  return player;
}

void playStillFrameOneShot(const StillFrameOneShot& request) {
  if (std::function<void(const StillFrameOneShot&)>& player = stillFrameOneShotSound()) {
    player(request);
  } else if (g_sound) {
    g_sound->playGlobalOneShot(request.channel, request.name.empty() ? nullptr : request.name.c_str(),
                               request.alias.c_str(), request.label.c_str());
  }
}
