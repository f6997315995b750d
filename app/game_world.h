// The game-world facade: the operations through which scripts and game
// code reach the game core's current scene. Every operation takes that
// scene and answers as without one (none, "", 0, its own message) when
// there is none (game_world_*.cpp). It reaches the subsystems through their
// global pointers and holds only the window-inactive mark of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "core/matrix34.h"
#include "core/vector3.h"
#include "objects/object_handle.h"

class GameObject;
class Light;
class Model;
class ModelControllerService;
class Particle;
class SceneDialog;
class SceneSound;
class SceneWaypoints;
class ScriptCall;
class TimerCoreAPI;
class ZelkPose;
class ZelkPose_Model;
class ZelkPose_Trigger;
class ZelkSceneActionData;

class GameWorld {
 public:
  // Lookups and object lists. `report` asks for the failure message.
  ObjectHandle findModelTrigger(const char* key);
  // Valid until the next call.
  const char* triggerKey(const char* name);
  GameObject* objectForModelPose(ZelkPose_Model& pose);
  GameObject* objectForTriggerPose(ZelkPose_Trigger& pose);
  ObjectHandle findParticle(const char* name, bool report);
  ObjectHandle findLight(const char* name, bool report);
  ObjectHandle findDialog(const char* name, bool report);
  // A null name asks for the screen sprite; "" finds none, silently.
  ObjectHandle findSprite(const char* name, bool report);
  ObjectHandle findObject(const char* name, bool report);
  // The handle list of particles (0), models (1) or sprites (11).
  const std::vector<ObjectHandle>* objectListOfType(int32_t type) const;
  int32_t countObjectsOfType(int32_t type) const;
  std::string objectNameAt(int32_t type, int32_t index) const;
  // The name is lower-cased before an exact comparison; kind 15 asks
  // whether a waypoint of the name exists (0 yes, -1 no).
  int32_t findObjectIndex(int32_t type, const char* name);
  bool hasScene() const;
  const char* currentSceneName() const;
  const char* currentScreenName() const;
  bool collectModelsInView(Matrix34& out, bool useDialog);
  bool isMainDialogActive() const;
  // False only for a model or particle the screen sprite lists.
  bool isObjectAllowedOnScreen(const GameObject& object) const;
  // The free distance along the ray. There is no collision world, so it is
  // the whole length (nothing hit), and the normal stays as it was.
  float castRay(const Vector3& origin, const Vector3& direction, float length, uint32_t mask,
                Vector3* normal) const;

  // Creating and changing objects.
  Model* createModel(const char* resource, const char* instanceName, const Matrix34& placement,
                     uint32_t flags);
  Light* createLight(const char* resource, const char* instanceName, const Matrix34& placement);
  SceneDialog* createDialog(const char* name, bool main);
  Particle* createParticleAt(const char* resource, const char* instanceName,
                             const Matrix34& placement);
  // An unnamed particle that releases itself once finished.
  bool play3dParticle(const char* resource, const Matrix34& transform);
  bool teleportObject(ObjectHandle handle, const char* destination, float distance);
  bool resetParticle(ObjectHandle handle);
  bool setParticlePlaying(ObjectHandle handle, bool play);
  bool customizeObject(ObjectHandle handle, bool shown, const char* element);
  // customizeObject on every object of the kind whose name contains the
  // text; false when the kind has no list.
  bool customizeObjectsMatching(int32_t type, const char* text, bool shown, const char* element);
  void markSceneModelsDirty();

  // Voices and sounds. The sound operations that create a sound hold the
  // sound system's lock meanwhile.
  bool objectVoice(ObjectHandle model, const char* voice);
  bool testVoice(ObjectHandle model);
  bool stopVoice(ObjectHandle model);
  bool stopSoundEffects(const char* group);
  SceneSound* createSceneSound(int32_t channel, const char* name, const char* source,
                               uint32_t flags);
  bool deleteSceneSound(int32_t channel, const char* name);
  bool playSceneSound(int32_t channel, const char* name, const char* source, uint32_t flags);
  SceneSound* findSceneSound(int32_t channel, const char* name);
  // A global 3D effect at the position, named `soundName` (a group that
  // stopSoundEffects stops; null for an automatic name); true without
  // playing when the soft attenuation silences the position.
  bool play3dSound(const char* alias, const Vector3& position, const char* soundName);
  // A global effect at the volume factor, released after its end.
  bool playGlobalSound(const char* alias, float volume);

  // Rain, waypoints and screen actions.
  bool generateRainMap();
  bool showRain(bool shown);
  ZelkPose* findWaypoint(int32_t kind, const char* name, bool report);
  // The current scene's camera pose of that name, or null (also when the
  // pose of that name is no camera).
  ZelkPose* findCameraWaypoint(const char* name, bool report);
  ZelkPose* findNearestWaypoint(const char* names, const Vector3& point);
  ZelkPose* findWaypointPose(const char* name, bool report);
  SceneWaypoints* currentWaypoints();
  ZelkSceneActionData* currentScreenActions();
  bool selectActionsScreen(const char* name);
  // The selected screen's index, -1 for none.
  int32_t currentScreenActionsIndex();
  // The hit test of the selected screen at the pointer; -1 for none.
  int32_t actionAtCursor();
  int32_t sceneSkyWeather() const;
  int32_t sceneSkyLightMode() const;

  // The main character.
  bool setMainCharacter(ObjectHandle handle);
  bool setMainCharacterByName(const char* name);
  ObjectHandle mainCharacter();
  ModelControllerService* mainController();
  bool releaseMainControllerInput();
  bool attachMainCharacterInput(const TimeFrame& frame);

  // Per-frame forwarders to the scene's phases.
  void sceneUpdateMotion(const TimeFrame& frame);
  void sceneUpdateAnimation(const TimeFrame& frame);
  void sceneUpdateFinish(const TimeFrame& frame);
  void sceneUpdateState(const TimeFrame& frame);
  void sceneUpdateWaypointLinks(const TimeFrame& frame, int force, int now);
  void sceneUpdateTimers(const TimeFrame& frame);

  // The script host and other services.
  bool scriptFunctionExists(const char* name);
  // The name (at most 127 characters) becomes the call's label.
  bool queueScriptEvent(const ScriptCall& call, const char* name);
  bool callScriptEventNow(const ScriptCall& call, const char* name);
  TimerCoreAPI* timersApi();
  TimerCoreAPI* sceneTimers();
  bool resetScriptGlobals();
  bool markWindowInactive();
  bool windowInactive = false;
};
