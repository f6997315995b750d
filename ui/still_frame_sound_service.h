// The one-shot global sounds the interface asks for (a frame chain's
// sound): channel, instance name, sound alias and the label the sound log
// shows for it. The sound system connects its global one-shot play to
// `stillFrameOneShotSound()`; until it does, every request is kept in
// `stillFrameOneShotRecord()`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct StillFrameOneShot {
  int32_t channel = 0;
  std::string name;  // empty: an automatic name
  std::string alias;
  std::string label;
};

std::function<void(const StillFrameOneShot&)>& stillFrameOneShotSound();
// The latest requests made while nothing is connected (at most 256),
// oldest first.
std::vector<StillFrameOneShot>& stillFrameOneShotRecord();
// Hands the request to the connected player, else records it.
void playStillFrameOneShot(const StillFrameOneShot& request);
