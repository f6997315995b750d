// The game core: the current scene, the loading progress with its script
// events (save_game_progress.cpp) and the saved game's header image
// (save_game_screenshot.cpp). The list of loaded scenes and the road that
// loads one come with scene loading.
#pragma once

#include <cstdint>
#include <string>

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
  // Bit value 4: a loading progress is active.
  static constexpr uint32_t kFlagProgress = 4;
  // Stages 0 to 14 carry a weight of the progress; stage 15 stands for the
  // value 0 and every later stage (16, the frame pump, among them) for none.
  static constexpr int32_t kProgressWeightedStages = 15;
  static constexpr int32_t kProgressZeroStage = 15;

  // The weight of a stage; 0 outside the weighted stages.
  static float progressWeight(int32_t stage);
  // The progress value of a step: the weights of the stages below plus the
  // stage's own weight times the fraction. False when the stage has none.
  static bool progressValue(int32_t stage, float fraction, float& value);

  // The scene that is current (world/scene.h), or null.
  Scene* currentScene() const;
  // No scene is ever loaded yet; what remains is every object still in the
  // repository.
  bool releaseScenes() {
    if (g_objects) g_objects->releaseAll();
    return true;
  }
  // The game core's section of a saved game and the steps that bring a
  // loaded world back. Until scenes land the section is empty and there is
  // no scene to push.
  int32_t writeState(DataStream& stream) const { return 0; }
  int32_t readState(DataStream& stream) { return 0; }
  bool pushCurrentScene() { return true; }
  // The restore after a saved game was read. Draining the input, the device
  // allocations and the scene's sounds come with scene loading; what it does
  // already is end the loading progress that the load started, so the
  // scripts' queue opens again and game.onFinishProgress follows
  // game.onStartProgress.
  bool resetInputAndRestore();
  bool setQueuedCallRunning(bool running) override {
    const bool was = (flags & kFlagScriptCall) != 0;
    flags = running ? flags | kFlagScriptCall : flags & ~kFlagScriptCall;
    return was;
  }
  platform::CriticalSection& loaderSection() override { return criticalSection; }

  // The loading progress (save_game_progress.cpp). While it is active the
  // script engine's queue is disabled except around the progress events.
  // Starts it and fires game.onStartProgress; true.
  bool startProgress();
  // One step of the loading road: the progress value, game.onProgress when
  // it grew and a frame is due, and the loading frame. Nothing while no
  // progress is active.
  void progressStep(int stage, float fraction) override;
  bool progressActive() const { return (flags & kFlagProgress) != 0; }
  // Ends the progress and fires game.onFinishProgress; the event call's
  // result (false when its text is empty).
  bool finishProgress();
  // Sets `progressFrameDue` when the last loading frame is older than
  // 1 / progress_max_fps on the unscaled real-time clock.
  void progressTimer();
  // Advances the real-time clock and, when a frame is due, the two world
  // clocks, updates sound and interface and draws the interface only.
  void updateProgressFrame();
  // Around the reload after a device recreation: `progress` reads 0 and
  // game.onStartReload fires; then game.onFinishReload (the call's result).
  void startReload();
  bool finishReload();

  // The saved game's header image (save_game_screenshot.cpp): with
  // game.use_screenshot on, the current view drawn through the
  // "procSaveScreenShot" target and read back into `image`; false makes the
  // save fail. With the setting off, true and the image is left alone.
  bool buildScreenShot(ImageBuffer& image, bool withInterface);

  uint32_t flags = 0;
  // Unscaled real time of the last loading frame.
  double lastProgressFrameTime = 0.0;
  // Names the launch modes copy from the path table.
  std::string sceneName;
  std::string animationName;
  std::string moduleName;
  std::string savedGameName;
  std::string stillFrameName;
  std::string gameId = "undefined";
  // Names of the global script functions of the progress events, set by
  // the scripts; an empty one is reported each time its event comes.
  std::string onProgress;
  std::string onStartProgress;
  std::string onInitialize;
  std::string onFinishProgress;
  std::string onStartReload;
  std::string onFinishReload;
  // The last reported progress value; -1 while no progress runs.
  float progress = -1.0f;
  // Set while a scene or a saved game loads.
  bool sceneLoading = false;
  // Guards every resource's device allocation and the drawing of a loading
  // frame; taken by spinning on a non-blocking enter.
  platform::CriticalSection criticalSection;
  bool progressFrameDue = false;
};

extern SaveGame* g_saveGame;
