// The animation core. Thin stand-in until animation lands.
#pragma once

class AnimationDataManagers {
 public:
  bool init() { return true; }
  void release() {}
};

extern AnimationDataManagers* g_animation;
