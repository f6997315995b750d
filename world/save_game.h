// The game core. Thin stand-in until scenes land: no scene is ever current.
#pragma once

#include <cstdint>
#include <string>

#include "script/script_services.h"

class Scene;

class SaveGame : public ScriptGameCoreService {
 public:
  // Bit value 2: set while a queued script call runs.
  static constexpr uint32_t kFlagScriptCall = 2;

  Scene* currentScene() const { return nullptr; }
  bool releaseScenes() { return true; }
  bool setQueuedCallRunning(bool running) override {
    const bool was = (flags & kFlagScriptCall) != 0;
    flags = running ? flags | kFlagScriptCall : flags & ~kFlagScriptCall;
    return was;
  }

  uint32_t flags = 0;
  // Names the launch modes copy from the path table.
  std::string sceneName;
  std::string animationName;
  std::string moduleName;
  std::string savedGameName;
  std::string stillFrameName;
  std::string gameId = "undefined";
};

extern SaveGame* g_saveGame;
