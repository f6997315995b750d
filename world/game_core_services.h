// What the game core asks of the subsystems built after it while a scene or
// a saved game loads: the sound update and the 2D interface update of a
// loading frame, and the shares of the later subsystems in loading and
// releasing scenes. The application connects the implementations at
// start-up; while none is connected the game core uses the defaults below.
#pragma once

class Scene;
struct TimeFrame;

class GameCoreFrameService {
 public:
  virtual ~GameCoreFrameService() = default;
  // One sound update with the loading frame's time frame.
  virtual void updateSound(const TimeFrame& frame) = 0;
  // The interface modules' and items' update with the same time frame.
  virtual void updateInterface(const TimeFrame& frame) = 0;
};

// The later subsystems' shares of the scene-loading road. The defaults,
// used while no application is connected: nothing to release, every
// allocation and restore succeeds.
class GameCoreSubsystemService {
 public:
  virtual ~GameCoreSubsystemService() = default;
  // The sound system's current scene (null: none).
  virtual void setSoundScene(Scene*) {}
  // Every global sound of the channels stopped and deleted.
  virtual void releaseAllSounds() {}
  // Sources of sound resources without instances released.
  virtual void releaseIdleSoundSources() {}
  virtual bool prepareSoundBuffers() { return true; }
  // Unreferenced animation and lip-sync data released.
  virtual void releaseUnusedAnimationData() {}
  virtual bool allocateAnimationData() { return true; }
  // The scene's sounds of all channels played again.
  virtual bool restoreSceneSounds(Scene&, const TimeFrame&) { return true; }
  // The quest context's call lists and actions cleared.
  virtual void clearQuestRuntime() {}
  // The selected quest's object states applied to a model a pose has just
  // made in the current scene.
  virtual void applyQuestStates(const char* modelName) {}
  // The script globals back to their defaults.
  virtual void resetScriptGlobals() {}
  // The scene the game loop set current from outside the game core (with
  // what the render side holds of it) released and deleted, before the
  // repository's remaining objects go.
  virtual void releaseOutsideScene() {}
};

struct GameCoreServices {
  GameCoreFrameService* frame = nullptr;
  GameCoreSubsystemService* subsystems = nullptr;
};

// The connected subsystem service, or the defaults.
GameCoreSubsystemService& gameCoreSubsystems();

GameCoreServices& gameCoreServices();
