/*
 * Supplies the objects through which the game core and the render core reach sound, interface,
 * animation, script and quest code without calling it directly. Connecting stores the addresses of
 * three static objects in the service slots, and calls made through those slots are passed to the
 * subsystems' globals. Those globals are tested on each call, so a subsystem that has not been
 * created, or is already gone, is passed over.
 */
#include "app/game_core_connections.h"

#include "animation/animation_data_managers.h"
#include "app/world_connections.h"
#include "core/game_time.h"
#include "logic/quest_logic.h"
#include "render/device_loss_services.h"
#include "render/render_core.h"
#include "script/script_variables.h"
#include "sound/sound_packages.h"
#include "sound/sound_system.h"
#include "world/game_core_services.h"
#include "world/scene.h"

namespace {

// Keeps sound and the interface moving during loading, when the caller has a frame to hand on.
class LoadingFrameUpdates : public GameCoreFrameService {
 public:
  void updateSound(const TimeFrame& frame) override {
    if (g_sound) g_sound->update(frame, 1);
  }
  // The render core holds the interface system and hands the frame on.
  void updateInterface(const TimeFrame& frame) override {
    if (g_renderCore) g_renderCore->updateStillFrame(frame);
  }
};

LoadingFrameUpdates g_loadingFrame;

// The shares of the later subsystems in loading and releasing scenes.
class SceneLoadingShares : public GameCoreSubsystemService {
 public:
  void setSoundScene(Scene* scene) override {
    if (g_sound) g_sound->setScene(scene);
  }
  void releaseAllSounds() override {
    if (g_sound) g_sound->releaseAll();
  }
  void releaseIdleSoundSources() override {
    if (g_sound) g_sound->packages().releaseIdle();
  }
  // Without a sound system there is nothing to prepare, so this reports success and loading is not
  // held up. allocateAnimationData follows the same rule.
  bool prepareSoundBuffers() override { return !g_sound || g_sound->packages().prepareBuffers(); }
  bool restoreSceneSounds(Scene& scene, const TimeFrame& frame) override {
    // Goes through the scene's own sounds and not g_sound, so it needs no null test here, and its
    // result is the scene's answer.
    return scene.sounds().restoreSounds(frame);
  }
  void releaseUnusedAnimationData() override {
    if (g_animation) g_animation->releaseUnused();
  }
  bool allocateAnimationData() override { return !g_animation || g_animation->allocateAll(); }
  void resetScriptGlobals() override {
    if (g_scriptVariables) g_scriptVariables->resetGlobals();
  }
  void clearQuestRuntime() override {
    // Empties the quest logic through its release(); the global pointer is left as it is, so
    // applyQuestStates can still reach it afterwards.
    if (g_questLogic) g_questLogic->release();
  }
  void applyQuestStates(const char* modelName) override {
    if (g_questLogic) g_questLogic->applyToModel(modelName);
  }
  void releaseOutsideScene() override { releaseScene(); }
};

SceneLoadingShares g_loadingShares;

// The render core's device loss unloads the animations with it.
class AnimationDeviceLoss : public RenderDeviceLossService {
 public:
  // A static call on the repository, so it does not depend on g_animation being present.
  void unloadAnimationData() override { AnimationDataRepository::unloadAll(); }
};

AnimationDeviceLoss g_animationDeviceLoss;

}  // namespace

// Overwrites whatever the slots held before. The accessors return references, which is why they
// can be assigned to.
void connectGameCoreServices() {
  gameCoreServices().frame = &g_loadingFrame;
  gameCoreServices().subsystems = &g_loadingShares;
  renderDeviceLossService() = &g_animationDeviceLoss;
}

// Each slot is tested separately and cleared only if it still holds this unit's object, so a
// service installed later by other code is kept and a second call does nothing.
void disconnectGameCoreServices() {
  if (gameCoreServices().frame == &g_loadingFrame) gameCoreServices().frame = nullptr;
  if (gameCoreServices().subsystems == &g_loadingShares) gameCoreServices().subsystems = nullptr;
  if (renderDeviceLossService() == &g_animationDeviceLoss) renderDeviceLossService() = nullptr;
}
