// The game core. Thin stand-in until scenes land: no scene is ever current.
#pragma once

#include <cstdint>

class Scene;

class SaveGame {
 public:
  // Bit value 2: set while a queued script call runs.
  static constexpr uint32_t kFlagScriptCall = 2;

  Scene* currentScene() const { return nullptr; }
  bool releaseScenes() { return true; }

  uint32_t flags = 0;
};

extern SaveGame* g_saveGame;
