// The one application object: it owns every long-lived object of every
// subsystem, runs the start-up stages, hands over to the launch mode and
// releases everything in order. Subsystems reach each other through the
// global pointers of the members, never through the application.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/camera_modes.h"
#include "core/game_time.h"
#include "core/matrix34.h"
#include "input/input_services.h"
#include "objects/object_handle.h"
#include "render/resource_services.h"
#include "script/script_services.h"

class AnimationDataManagers;
class ThisMainWindow;
class ConfigStore;
class DataStream;
class DialogDataManager;
class FileDatabase;
class GameObject;
class GameSetup;
class InputSystem;
class LaunchConfig;
class Light;
class LightSetLibrary;
class Log;
class Model;
class ObjectRepository;
class Particle;
class PathGridDataManager;
class PathTable;
class QuestDataManager;
class QuestLogic;
class RenderCore;
class SaveGame;
class SceneActionDataManager;
class SceneCameraView;
class CameraShotList;
class Intersection;
class SceneDialog;
class SceneSound;
class SceneWaypoints;
class ModelControllerService;
class ZelkSceneActionData;
class ScriptCall;
class ScriptEngine;
class ScriptVariables;
class SkyDataManager;
class SoundSystem;
class ThisMainLoop;
class TimerCoreAPI;
class VideoSystem;
class WaypointDataManager;
class ZelkPose;
class ZelkPose_Model;
class ZelkPose_Trigger;

struct StartArguments {
  void* instance = nullptr;
  void* previousInstance = nullptr;
  const char* commandLine = nullptr;
  int showCommand = 0;
};

// The game states. Only the game loop and the two releases do anything; the
// others are asked for by the launch modes that name them and only log that
// they are not implemented.
enum GameState {
  STATE_NONE = 0,                  // before the first state
  STATE_GAME_LOOP = 2,
  STATE_STILLFRAME = 3,            // also when no state of a package-build chain succeeds
  STATE_FLASH = 4,
  STATE_VIEW_MODEL = 5,
  STATE_VIEW_SCENE = 6,
  STATE_VIEW_ANIMATION = 7,
  STATE_PACKAGE_BUILD_SCENE = 8,
  // The package-build chain, run in the order 1, 2, 3, 4.
  STATE_PACKAGE_BUILD_2 = 10,
  STATE_PACKAGE_BUILD_3 = 11,
  STATE_PACKAGE_BUILD_4 = 12,
  STATE_PACKAGE_BUILD_1 = 13,
  STATE_RELEASE = 14,
  STATE_RELEASE_FAILED = 15,       // sticks: later states no longer replace it
};

// Application flag bits.
constexpr uint32_t APP_FLAG_PAUSE = 1u << 2;
constexpr uint32_t APP_FLAG_FORCE_PLAYER_CAMERA = 1u << 4;
constexpr uint32_t APP_FLAG_2D_CAMERA = 1u << 6;
constexpr uint32_t APP_FLAG_DEBUG_EXIT = 1u << 31;

class Application : public ScriptApplicationService,
                    public InputApplicationService,
                    public ResourceApplicationService {
 public:
  // Test hook: each member's name as it is created ("+Name") and deleted
  // ("-Name"). Set it before constructing the application.
  static void setMemberTrace(std::function<void(const std::string&)> trace);

  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The body of the program's entry point; the process exit code.
  int run(void* instance, void* previous, const char* commandLine, int show);

  bool initSystem();
  bool initEngine();
  void release();
  // Stores the exit code (ending the pump) unless it is negative.
  void exit(int code) override;
  bool isPackageBuild() const override;
  [[noreturn]] void debugExit(int code);
  bool inDebugExit() const override { return (flags & APP_FLAG_DEBUG_EXIT) != 0; }
  bool setPause(bool on);
  bool setState(int state);
  void dispatchLaunchMode();
  // The configuration pass and the readers of this subsystem that run with
  // it (config_pass.cpp, debug_switches.cpp).
  void reloadConfiguration();
  void setupDataFolder();
  void readLanguage();  // first pass only
  void readDebugFlags();
  bool languageSelected = false;

  // The saved-game loader's re-creation of one object per kind
  // (application_world.cpp): the resource of that name found or made in its
  // data manager makes the object, unnamed and unlisted; the owner scene's
  // saved payload lists it and its own payload names and places it. Null,
  // logged with the kind's message, when the parent scene is missing or
  // nothing is made. A scene is made without its data and is not
  // initialised; the game core's restored list of loaded scenes holds it. A
  // particle without a scene owner comes back detached. Triggers are never
  // re-created.
  GameObject* createSceneForLoading(const char* name);
  Model* createModelForLoading(const char* resource, ObjectHandle owner);
  Light* createLightForLoading(const char* resource, ObjectHandle owner);
  Particle* createParticleForLoading(const char* resource, ObjectHandle owner);
  GameObject* createTriggerForLoading(const char* resource, uint32_t parameter, ObjectHandle owner);
  GameObject* createSoundForLoading(const char* alias, uint32_t channel, ObjectHandle owner);
  GameObject* createDialogForLoading(const char* resource, ObjectHandle owner);
  GameObject* createSpriteForLoading(const char* resource, ObjectHandle owner);
  GameObject* createGridForLoading(const char* resource, ObjectHandle owner);
  GameObject* createSfModuleForLoading(const char* resource);
  // The trigger set refuses new triggers (null, logged by the scene).
  bool deleteTrigger(GameObject* trigger);
  // -- game-world facade --
  // Every operation takes the game core's current scene and answers as
  // without one (none, "", 0, its own message) when there is none
  // (application_world.cpp, application_facade_*.cpp).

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
  // False only in the still-frame camera mode.
  bool activityFlag() const;
  bool markWindowInactive();
  bool windowInactive = false;
  // -- end game-world facade --
  // -- cameras, poses, links, script events --
  // The scene camera, the camera mode and mask, light sets by target,
  // poses of named things, links and script events (application_camera.cpp,
  // application_pose.cpp). A camera name selects that camera as the scene's
  // current one; null asks for the current camera.

  // Flag-word bit kept for the camera modes 1 (Game) and 4 (Fixed).
  static constexpr uint32_t kGameViewFlag = 0x20;
  // getPose options.
  static constexpr uint32_t kPoseMarkModel = 2;
  static constexpr uint32_t kPoseBoneFallback = 4;
  static constexpr uint32_t kPosePreferNamedBone = 8;
  static constexpr uint32_t kPoseRefuseFallback = 16;

  // None while the game core loads a scene or a game, without a scene, and
  // for a name the scene has no camera of.
  SceneCameraView* sceneCamera(const char* name);
  bool cameraSeesVolume(const Intersection& volume, const char* cameraName);
  bool clearCameraStack(const TimeFrame& frame, const char* cameraName);
  bool runCameraShots(const CameraShotList& shots, const TimeFrame& frame, const char* cameraName);
  bool runCameraCommand(const char* command, const TimeFrame& frame, const char* cameraName);
  bool setCameraEffect(const char* effect, const char* cameraName);
  ObjectHandle cameraTarget(const char* cameraName);
  // The name of the current scene camera's action layer in the scene's
  // current screen, or "none".
  std::string cameraActionLayer();
  // The object the current scene camera's action cursor points at and its
  // action point chosen by the target's high byte: "none" and "" without.
  std::string cameraActionModel();
  std::string cameraActionName();
  // The input's second (fixed) camera rig at the camera waypoint's pose.
  bool setFixedCameraWaypoint(const char* waypoint, float distance);
  // False, logged, for a mode outside 0..11; the same mode changes nothing.
  bool setCameraMode(int32_t mode, const TimeFrame& frame);
  // The effective mode becomes Player for good.
  bool forceCameraMode(const TimeFrame& frame);
  // The input, the main controller, the scene camera and the view-test
  // flag take the stored mode; true.
  bool applyCameraMode(bool reset, const TimeFrame& frame);
  // At most 127 characters; true.
  bool setCameraMask(const char* mask);
  bool logCameraMask();
  bool switchScreen();
  // A null target sets the scene's default light set of the mode; else the
  // trigger area of that name, or the camera of that name.
  bool setSceneLightset(const char* name, int32_t mode, const char* target);
  // The world transform of "%camera%", an object ("object:bone" or `bone`
  // for one of its bones, axes turned) or a waypoint; options kPose*.
  bool getPose(Matrix34& out, const char* name, const char* bone, uint32_t options);
  ObjectHandle resolveDialogAlias(const char* name, int32_t options);
  // A null master unlinks the slave; a null transform links at twelve
  // zeros. A link that would close a loop of links is refused.
  void linkObjects(ObjectHandle slave, ObjectHandle master, const float* transform,
                   const char* bone);
  // Queues a script call, logging "<label>: Add script event <call>"; true.
  bool addScriptEvent(const ScriptCall& call, const char* label);
  bool addScriptEvent(const char* function, const char* label);
  // -- end cameras, poses, links, script events --
  // Runs a script function at once with an optional string argument.
  bool runScriptFunction(const char* function, const char* argument);
  // Hands a typed character to the interface's text input; true when taken.
  bool stillFrameInputChar(char16_t character);
  // Switches between window and full screen through the options.
  void toggleFullscreen();

  // The body of a saved game: the application's own section, then the
  // subsystems' sections in their fixed order (application_state.cpp). The
  // bytes, or the first negative result.
  int32_t saveState(DataStream& stream);
  int32_t loadState(DataStream& stream);
  // Test hook: the name of each part and step of the two as it runs.
  static void setStateTrace(std::function<void(const std::string&)> trace);

  // CAMERA_MODE_PLAYER while APP_FLAG_FORCE_PLAYER_CAMERA is set, else the
  // camera mode.
  int effectiveCameraMode() const override;

  uint32_t flags = 0;
  int32_t exitCode = -1;
  // Set by the game program: a start with no run-time root and no scripts
  // is a failed engine start (an embedding, as a test, may run without one).
  bool requiresRunTimeRoot = false;
  int32_t gameState = STATE_NONE;
  int32_t cameraMode = CAMERA_MODE_OBSERVER;
  std::string cameraMask = "auto";  // at most 127 characters
  StartArguments startArguments;
  // True once the pump ended because of a failure (a failed frame or device).
  bool failed = false;

  LaunchConfig* launchConfig = nullptr;
  PathTable* paths = nullptr;
  Log* log = nullptr;
  ThisMainLoop* mainLoop = nullptr;
  ThisMainWindow* mainWindow = nullptr;
  FileDatabase* fileDatabase = nullptr;
  ObjectRepository* objects = nullptr;
  GameSetup* gameSetup = nullptr;
  SaveGame* saveGame = nullptr;
  TimerCoreAPI* timers = nullptr;
  GameTime* gameTime = nullptr;
  SkyDataManager* skyData = nullptr;
  LightSetLibrary* lightSets = nullptr;
  ScriptEngine* scriptEngine = nullptr;
  ScriptVariables* scriptVariables = nullptr;
  SceneActionDataManager* sceneActions = nullptr;
  WaypointDataManager* waypointData = nullptr;
  QuestDataManager* questData = nullptr;
  QuestLogic* questLogic = nullptr;
  DialogDataManager* dialogData = nullptr;
  InputSystem* input = nullptr;
  SoundSystem* sound = nullptr;
  VideoSystem* video = nullptr;
  RenderCore* renderCore = nullptr;
  AnimationDataManagers* animation = nullptr;
  PathGridDataManager* pathGrids = nullptr;
  ConfigStore* config = nullptr;
  float cameraDefaults[16] = {};

 private:
  void* m_instanceEvent = nullptr;
};

extern Application* g_app;

// The exit code of a run whose pump ended because of a failure.
constexpr int kExitFailure = 3;
