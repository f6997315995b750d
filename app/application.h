// The one application object: it owns every long-lived object of every
// subsystem, runs the start-up stages, hands over to the launch mode and
// releases everything in order. Subsystems reach each other through the
// global pointers of the members, never through the application. Its parts
// each own their state, with a header of their own: the game states
// (game_states.h), the game-world facade (game_world.h) and its cameras
// (game_world_cameras.h), the re-creation of saved objects
// (object_recreation.h), its part of a saved game (saved_game_body.h) and
// the connections made at start-up (application_connections.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/application_flags.h"
#include "app/game_states.h"
#include "app/game_world.h"
#include "app/game_world_cameras.h"
#include "app/object_recreation.h"
#include "app/saved_game_body.h"
#include "core/game_time.h"
#include "input/input_services.h"
#include "render/resource_services.h"
#include "script/script_services.h"

class AnimationDataManagers;
class ApplicationConnections;
class ConfigStore;
class DialogDataManager;
class FileDatabase;
class GameSetup;
class InputSystem;
class LaunchConfig;
class LightSetLibrary;
class Log;
class ObjectRepository;
class PathGridDataManager;
class PathTable;
class QuestDataManager;
class QuestLogic;
class RenderCore;
class SaveGame;
class SceneActionDataManager;
class ScriptEngine;
class ScriptVariables;
class SkyDataManager;
class SoundSystem;
class ThisMainLoop;
class ThisMainWindow;
class TimerCoreAPI;
class VideoSystem;
class WaypointDataManager;

struct StartArguments {
  void* instance = nullptr;
  void* previousInstance = nullptr;
  const char* commandLine = nullptr;
  int showCommand = 0;
};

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
  void exitOnFailure() override;
  bool isPackageBuild() const override;
  [[noreturn]] void debugExit(int code);
  bool inDebugExit() const override { return (flags & APP_FLAG_DEBUG_EXIT) != 0; }
  bool setPause(bool on);
  // The configuration pass and the readers of this subsystem that run with
  // it (config_pass.cpp, debug_switches.cpp).
  void reloadConfiguration();
  void setupDataFolder();
  void readLanguage();  // first pass only
  void readDebugFlags();
  bool languageSelected = false;

  // Runs a script function at once with an optional string argument.
  bool runScriptFunction(const char* function, const char* argument);
  // Hands a typed character to the interface's text input; true when taken.
  bool stillFrameInputChar(char16_t character);
  // Switches between window and full screen through the options.
  void toggleFullscreen();

  // The cameras' effective mode (Player while it is forced).
  int effectiveCameraMode() const override { return cameras.effectiveCameraMode(); }

  uint32_t flags = 0;
  int32_t exitCode = -1;
  // Set by the game program: a start with no run-time root and no scripts
  // is a failed engine start (an embedding, as a test, may run without one).
  bool requiresRunTimeRoot = false;
  // True when the game program starts without the run-time root it needs.
  bool missingRunTimeRoot() const;
  // After a failed adapter choice: says so when the options name an
  // adapter that does not exist.
  void reportMissingAdapter() const;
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

  // The parts.
  GameStates states;
  GameWorld world;
  GameWorldCameras cameras{flags, world};
  ObjectRecreation recreation;
  SavedGameBody savedBody{flags, cameras};

 private:
  std::unique_ptr<ApplicationConnections> m_connections;
  void* m_instanceEvent = nullptr;
};

extern Application* g_app;

// The exit code of a run whose pump ended because of a failure.
constexpr int kExitFailure = 3;
