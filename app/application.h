// The one application object: it owns every long-lived object of every
// subsystem, runs the start-up stages, hands over to the launch mode and
// releases everything in order. Subsystems reach each other through the
// global pointers of the members, never through the application.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
class SceneCamera;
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

  // Forwarders to the current scene (nothing happens without one).
  bool hasScene() const;
  void sceneUpdateTimers(const TimeFrame& frame);
  void sceneUpdateWaypointLinks(const TimeFrame& frame, int a, int b);
  void sceneUpdateFinish(const TimeFrame& frame);
  void sceneUpdateMotion(const TimeFrame& frame);
  void sceneUpdateAnimation(const TimeFrame& frame);
  // The game-world facade's operations on the current scene
  // (application_world.cpp); each answers as without a scene when there is
  // none.
  Model* createModel(const char* resource, const char* instanceName, const Matrix34& placement,
                     uint32_t flags);
  ObjectHandle findObject(const char* name, bool report);
  // The current scene's camera of that name (null or "": the current one).
  SceneCamera* sceneCamera(const char* name);
  bool isObjectInScreen(const GameObject& object);
  const char* currentSceneName() const;
  int32_t countObjectsOfType(int32_t type) const;
  std::string objectNameAt(int32_t type, int32_t index) const;
  // The saved-game loader's re-creation of a scene and of a model in its
  // owner scene (the current one when the owner is not a scene); null,
  // logged, on failure.
  GameObject* createSceneForLoading(const char* name);
  Model* createModelForLoading(const char* resource, ObjectHandle owner);
  // Lights of the current scene: made from a light resource (null without
  // a scene or on failure), found by exact name ("Can't find game light
  // with name [%s]" when `report`), and re-created unnamed for the loader.
  Light* createLight(const char* resource, const char* instanceName, const Matrix34& placement);
  ObjectHandle findLight(const char* name, bool report);
  Light* createLightForLoading(const char* resource, ObjectHandle owner);
  // Particles of the current scene: made running at scale 1 (null without
  // a scene or on failure), found by exact name ("Can't find particle with
  // name [%s]" when `report`), and re-created unnamed for the loader in an
  // owner that is a scene (null, logged, otherwise).
  Particle* createParticleAt(const char* resource, const char* instanceName,
                             const Matrix34& placement);
  ObjectHandle findParticle(const char* name, bool report);
  Particle* createParticleForLoading(const char* resource, ObjectHandle owner);
  // Waypoints and triggers of the current scene. findWaypoint: the
  // waypoint of that kind (0 points, 7 any) and name, or null;
  // findWaypointPose: of any kind, "Can't search waypoints: Create scene
  // first" without a scene. The trigger lookups find none without a scene;
  // the trigger set refuses new triggers (null, logged by the scene).
  ZelkPose* findWaypoint(int32_t kind, const char* name, bool report);
  ZelkPose* findWaypointPose(const char* name, bool report);
  ObjectHandle findModelTrigger(const char* key);
  const char* triggerKey(const char* name);
  GameObject* objectForModelPose(ZelkPose_Model& pose);
  GameObject* objectForTriggerPose(ZelkPose_Trigger& pose);
  bool deleteTrigger(GameObject* trigger);
  // Queues a script call as an event of the window or the input, logging
  // "<label>: Add script event <call>".
  bool addScriptEvent(const ScriptCall& call, const char* label);
  bool addScriptEvent(const char* function, const char* label);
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
