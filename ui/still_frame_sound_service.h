// The one-shot global sounds the interface asks for (a frame chain's
// sound): channel, instance name, sound alias and the label the sound log
// shows for it. They play through the sound system; a player set on
// `stillFrameOneShotSound()` takes them instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct StillFrameOneShot {
  int32_t channel = 0;
  std::string name;  // empty: an automatic name
  std::string alias;
  std::string label;
};

std::function<void(const StillFrameOneShot&)>& stillFrameOneShotSound();
// Hands the request to the set player, else to the sound system (nothing
// without one).
void playStillFrameOneShot(const StillFrameOneShot& request);
