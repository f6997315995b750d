// The game core. Thin stand-in until scenes land: no scene is ever current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "objects/object_repository.h"
#include "platform/process.h"
#include "render/resource_services.h"
#include "script/script_services.h"

class DataStream;
class ImageBuffer;
class Scene;

class SaveGame : public ScriptGameCoreService, public ResourceGameCoreService {
 public:
  // Bit value 2: set while a queued script call runs.
  static constexpr uint32_t kFlagScriptCall = 2;

  Scene* currentScene() const { return nullptr; }
  // No scene is ever loaded yet; what remains is every object still in the
  // repository.
  bool releaseScenes() {
    if (g_objects) g_objects->releaseAll();
    return true;
  }
  // The game core's section of a saved game, the loading progress and the
  // steps that bring a loaded world back. Until scenes land the section is
  // empty and there is no scene to push, no progress to show and no input
  // state to restore.
  int32_t writeState(DataStream& stream) const { return 0; }
  int32_t readState(DataStream& stream) { return 0; }
  void startProgress() {}
  bool pushCurrentScene() { return true; }
  bool resetInputAndRestore() { return true; }
  bool setQueuedCallRunning(bool running) override {
    const bool was = (flags & kFlagScriptCall) != 0;
    flags = running ? flags | kFlagScriptCall : flags & ~kFlagScriptCall;
    return was;
  }
  // The reload around a device recreation: the events "game.onStartReload"
  // and "game.onFinishReload". Until the game core lands they are only
  // kept, in order, in `raisedEvents`.
  void startReload() { raisedEvents.push_back("game.onStartReload"); }
  void finishReload() { raisedEvents.push_back("game.onFinishReload"); }
  platform::CriticalSection& loaderSection() override { return criticalSection; }
  // No loading frame is drawn until scenes load: nothing to show or pump.
  void progressStep(int stage, float fraction) override {}
  // The saved game's header image (save_game_screenshot.cpp): with
  // game.use_screenshot on, the current view drawn through the
  // "procSaveScreenShot" target and read back into `image`; false makes the
  // save fail. With the setting off, true and the image is left alone.
  bool buildScreenShot(ImageBuffer& image, bool withInterface);

  uint32_t flags = 0;
  // Names the launch modes copy from the path table.
  std::string sceneName;
  std::string animationName;
  std::string moduleName;
  std::string savedGameName;
  std::string stillFrameName;
  std::string gameId = "undefined";
  std::vector<std::string> raisedEvents;
  // Guards every resource's device allocation and the drawing of a loading
  // frame; taken by spinning on a non-blocking enter.
  platform::CriticalSection criticalSection;
};

extern SaveGame* g_saveGame;
