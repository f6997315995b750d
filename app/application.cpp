/*
 * Builds the game's subsystems, publishes each through its global pointer, and takes them through
 * start, run and release. The constructor only creates the objects; run() then claims the
 * single-instance event, has the main loop start the system and the engine, and passes control to
 * the launch mode. release() empties the subsystems while the objects stay alive, and the
 * destructor deletes them later in a fixed order. The flags, the exit code and the failed mark
 * carry state between these stages, and run() turns a failure into the process exit code.
 */
#include "app/application.h"

#include <cstdlib>

#include "animation/animation_data_managers.h"
#include "animation/animation_sequence.h"
#include "animation/animation_sequence_lookup.h"
#include "app/application_connections.h"
#include "app/build_stamp.h"
#include "app/dwm.h"
#include "app/game_setup.h"
#include "app/launch_config.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/wiring_check.h"
#include "camera/scene_camera.h"
#include "characters/path_grid_data_manager.h"
#include "core/config_store.h"
#include "core/crash_report.h"
#include "core/debug_switches.h"
#include "core/log.h"
#include "core/path_table.h"
#include "core/stage_guard.h"
#include "files/file_database.h"
#include "geometry/light_set_library.h"
#include "input/input_system.h"
#include "logic/dialog_data_manager.h"
#include "logic/quest_data_manager.h"
#include "logic/quest_logic.h"
#include "objects/object_repository.h"
#include "platform/process.h"
#include "render/frame_pass_log.h"
#include "render/render_core.h"
#include "render/video_system.h"
#include "render/world_data_managers.h"
#include "script/script_call.h"
#include "script/script_engine.h"
#include "script/script_variables.h"
#include "script/timer_core.h"
#include "sound/sound_system.h"
#include "ui/still_frame_system.h"
#include "world/save_game.h"

Application* g_app = nullptr;

namespace {

// A local static is built on first use, so the hook can be set before any Application exists.
std::function<void(const std::string&)>& memberTrace() {
  static std::function<void(const std::string&)> trace;
  return trace;
}

// The global is set only after the constructor returns, so a member cannot find itself through its
// own global while it is being built. The trace follows, once both steps are done.
template <typename T>
T* createMember(const char* name, T*& global) {
  T* object = new T();
  global = object;
  if (memberTrace()) memberTrace()(std::string("+") + name);
  return object;
}

// The global is cleared before the delete, so code run by the destructor finds null there instead
// of a half-destroyed object. The comparison spares a global that has since been pointed at
// another object.
template <typename T>
void deleteMember(const char* name, T*& member, T*& global) {
  if (memberTrace()) memberTrace()(std::string("-") + name);
  if (global == member) global = nullptr;
  delete member;
  member = nullptr;
}

}  // namespace

// An empty function turns the trace off, because each use tests it first.
void Application::setMemberTrace(std::function<void(const std::string&)> trace) {
  memberTrace() = std::move(trace);
}

// g_app is set before any member is created, so constructors can already reach the application,
// though its member pointers are still null until assigned. The creation order counts: a
// constructor finds only the globals of members created above it.
Application::Application() {
  g_app = this;
  setDebugSwitches(0);
  if (memberTrace()) memberTrace()("+StartArguments");
  launchConfig = createMember("LaunchConfig", g_launchConfig);
  paths = createMember("PathTable", g_paths);
  log = createMember("Log", g_log);
  mainLoop = createMember("ThisMainLoop", g_mainLoop);
  mainWindow = new ThisMainWindow();
  g_mainWindow = mainWindow;
  if (memberTrace()) memberTrace()("+ThisMainWindow");
  fileDatabase = createMember("FileDatabase", g_fileDatabase);
  objects = createMember("ObjectRepository", g_objects);
  gameSetup = createMember("GameSetup", g_gameSetup);
  saveGame = createMember("SaveGame", g_saveGame);
  timers = createMember("TimerCoreAPI", g_timers);
  gameTime = createMember("GameTime", g_gameTime);
  skyData = createMember("SkyDataManager", g_skyData);
  lightSets = createMember("LightSetLibrary", g_lightSets);
  scriptEngine = createMember("ScriptEngine", g_scriptEngine);
  scriptVariables = createMember("ScriptVariables", g_scriptVariables);
  sceneActions = createMember("SceneActionDataManager", g_sceneActions);
  waypointData = createMember("WaypointDataManager", g_waypointData);
  questData = createMember("QuestDataManager", g_questData);
  questLogic = createMember("QuestLogic", g_questLogic);
  dialogData = createMember("DialogDataManager", g_dialogData);
  input = createMember("InputSystem", g_input);
  sound = createMember("SoundSystem", g_sound);
  video = createMember("VideoSystem", g_video);
  renderCore = createMember("RenderCore", g_renderCore);
  animation = createMember("AnimationDataManagers", g_animation);
  // Sequences take their durations from the animation files.
  setAnimationDataLookup(managerAnimationLookup());
  pathGrids = createMember("PathGridDataManager", g_pathGrids);
  config = createMember("ConfigStore", g_config);

  // The depth-of-field record, then the rest of the atmosphere.
  CameraDefaults::fill(cameraDefaults);
  // These eight values go behind the first kFloats entries of cameraDefaults, which holds 16
  // floats, so kFloats may be 8 at most.
  const float atmosphere[8] = {0.4f, 1.0f, 0.9f, 1000.0f, 3000.0f, 1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 8; ++i) cameraDefaults[CameraDefaults::kFloats + i] = atmosphere[i];
  // Negative means no exit code has been stored yet; exit() ignores negative codes, so it cannot
  // bring this value back.
  exitCode = -1;
  // Made last because the context copies the saveGame, sound and scriptEngine pointers, which must
  // be set by now.
  m_connections = std::make_unique<ApplicationConnections>(ApplicationConnections::Context{
      this, this, this, saveGame, sound, scriptEngine});
}

// The connections go first, while the objects they were given still exist. The deletions below are
// not the plain reverse of the creation order, so a member must not be moved without checking what
// its destructor still reaches through the globals.
Application::~Application() {
  m_connections.reset();
  deleteMember("WaypointDataManager", waypointData, g_waypointData);
  deleteMember("SceneActionDataManager", sceneActions, g_sceneActions);
  deleteMember("LightSetLibrary", lightSets, g_lightSets);
  deleteMember("SoundSystem", sound, g_sound);
  deleteMember("GameTime", gameTime, g_gameTime);
  deleteMember("TimerCoreAPI", timers, g_timers);
  deleteMember("PathGridDataManager", pathGrids, g_pathGrids);
  deleteMember("RenderCore", renderCore, g_renderCore);
  // Mirrors the constructor: the lookup is set after the animation managers exist and removed
  // before they are deleted.
  setAnimationDataLookup(nullptr);
  deleteMember("AnimationDataManagers", animation, g_animation);
  deleteMember("VideoSystem", video, g_video);
  deleteMember("SkyDataManager", skyData, g_skyData);
  deleteMember("DialogDataManager", dialogData, g_dialogData);
  deleteMember("QuestDataManager", questData, g_questData);
  deleteMember("QuestLogic", questLogic, g_questLogic);
  deleteMember("ScriptEngine", scriptEngine, g_scriptEngine);
  deleteMember("ScriptVariables", scriptVariables, g_scriptVariables);
  deleteMember("ObjectRepository", objects, g_objects);
  deleteMember("InputSystem", input, g_input);
  deleteMember("GameSetup", gameSetup, g_gameSetup);
  deleteMember("FileDatabase", fileDatabase, g_fileDatabase);
  // The managers deleted above still ask for the debug exit and the game
  // core's section while they release their items.
  ApplicationConnections::disconnectResourceServices();
  deleteMember("SaveGame", saveGame, g_saveGame);
  deleteMember("LaunchConfig", launchConfig, g_launchConfig);
  deleteMember("ConfigStore", config, g_config);
  if (memberTrace()) memberTrace()("-StartArguments");
  deleteMember("PathTable", paths, g_paths);
  // Kept until this late so that the destructors above can still write to the log; only the main
  // loop and the window outlive it.
  deleteMember("Log", log, g_log);
  deleteMember("ThisMainLoop", mainLoop, g_mainLoop);
  if (memberTrace()) memberTrace()("-ThisMainWindow");
  if (g_mainWindow == mainWindow) g_mainWindow = nullptr;
  delete mainWindow;
  mainWindow = nullptr;
  // Held for the application's whole life, since the named event is what tells a second copy that
  // one is running. It is null when run() stopped at the first check.
  if (m_instanceEvent) platform::CloseEvent(static_cast<platform::EventHandle>(m_instanceEvent));
  if (g_app == this) g_app = nullptr;
  setDebugSwitches(0);
  logFramePasses(false);
}

// Returns 1 for a second copy or a failed system start, 2 for a failed engine start, kExitFailure
// when the run itself failed, and 0 otherwise.
int Application::run(void* instance, void* previous, const char* commandLine, int show) {
  // Opening succeeds only if the event already exists, so a handle here means another copy holds
  // it. It is closed at once, because an open handle would keep the name alive after that copy has
  // ended.
  if (platform::EventHandle other =
          platform::OpenEventA(platform::EVENT_MODIFY_STATE, false, "game instance")) {
    platform::CloseEvent(other);
    platform::MessageBoxA(nullptr, "Other application instance already run", "Error",
                          platform::MB_OK);
    return 1;
  }
  m_instanceEvent = platform::CreateEventA(true, false, "game instance");
  if (!m_instanceEvent) {
    // Another copy took the lock between the check and the creation.
    platform::MessageBoxA(nullptr, "Other application instance already run", "Error",
                          platform::MB_OK);
    return 1;
  }
  installCrashHandlers();
  // Must be stored before the system start, as initSystem() takes no parameters and parses the
  // command line from here.
  startArguments = StartArguments{instance, previous, commandLine, show};

  if (!mainLoop->initSystem()) {
    logError("Can't initialize system resources");
    mainLoop->runState(STATE_RELEASE_FAILED);
    return 1;
  }
  if (!mainLoop->initEngine()) {
    logError("Can't initialize engine resources");
    mainLoop->runState(STATE_RELEASE_FAILED);
    return 2;
  }
  states.dispatchLaunchMode();
  log->flush(true);
  // A pump that ended on a failure (or a failed start) is not a success.
  if (failed || states.gameState == STATE_RELEASE_FAILED) return kExitFailure;
  return 0;
}

// Brings up what the engine start depends on: configuration, log, window and device, file database
// and script variables. A false return makes no attempt to undo the steps already done, except
// after a bad command line; run() then goes to the failed-release state.
bool Application::initSystem() {
  if (launchConfig->parseCommandLine(startArguments.instance, startArguments.previousInstance,
                                     startArguments.commandLine, startArguments.showCommand) ==
      LAUNCH_MODE_INVALID) {
    logError("Invalid command line arguments");
    mainLoop->release();
    return false;
  }
  writeBuildStamp();
  config->loadDefaults();
  setupDataFolder();
  reloadConfiguration();
  // The paths are set: a fault's report can name the executable and its
  // build from here on, in the file the log is about to open.
  prepareCrashReport();
  log->enable();
  if (!gameSetup->load(1)) return false;
  Dwm::check();
  // A package build skips the desktop check, the first render phase, the splash and the input
  // set-up, but still runs the second render phase at the end.
  if (!launchConfig->isPackageBuild()) {
    if (!video->detectDesktop()) {
      reportMissingAdapter();
      return false;
    }
    // The render device creates and shows the window, and starts the input.
    mainWindow->setKeepSystemCursor(true);
    // Has to come before the render engine's first phase, which starts the input.
    input->setInstance(startArguments.instance);
    // First of two phases, told apart by the second argument; the other waits until the file
    // database is open, because it needs the shader package.
    if (!renderCore->initialize(1, 0)) return logError("render engine initialization failed");
    if (!renderCore->loadDeviceObjects()) {
      return logError("Fail to allocate render engine specifications data");
    }
    input->resetPointer();
    renderCore->showSplash();
    gameTime->tick();
  }
  if (!fileDatabase->init(0)) return logError("Can't initialize game file resources database");
  if (!scriptVariables->loadDefaults()) return logError("Can't initialize game variables");
  mainWindow->updateTitle();
  // Without a run-time root the render engine's second phase would only
  // miss its shader package: the engine start says what is wrong instead.
  if (missingRunTimeRoot()) return true;
  if (!renderCore->initialize(1, 1)) return logError("render engine initialization failed");
  return true;
}

// Only adds an explanation, the caller fails either way. With two adapters and option 5 it reports
// that the adapters are 0 to 1.
void Application::reportMissingAdapter() const {
  const AdapterEnumerator* adapters = video->device.enumerator.get();
  // Without adapters the option is not to blame, and the message would give the range as 0 to -1.
  if (!adapters || adapters->adapters.empty()) return;
  const int wanted = video->profile().adapter;
  for (const AdapterInfo& adapter : adapters->adapters) {
    // The wanted adapter exists, so the failure has another cause and nothing is said about the
    // option.
    if (adapter.ordinal == wanted) return;
  }
  // The option names an adapter the machine does not have: nothing else
  // would say why no device was found.
  logError("No video adapter %i (option adapter of section video): the adapters are 0 to %i",
           wanted, int(adapters->adapters.size()) - 1);
}

// Asked twice during a start: initSystem() skips the second render phase and still succeeds, then
// initEngine() fails with the message, so run() returns 2. It stays false unless
// requiresRunTimeRoot is set.
bool Application::missingRunTimeRoot() const {
  return requiresRunTimeRoot && paths->get(PATH_RUNTIME_ROOT).empty();
}

bool Application::initEngine() {
  // Without a run-time root there is no game to run: every path then points
  // at the current folder, where nothing was found.
  if (missingRunTimeRoot()) {
    return logError("No run-time root: no folder above the game's holds \"data.txt\"");
  }
  if (!lightSets->afterLoadInit()) return logError("Can't initialize light settings data");
  if (!skyData->afterLoadInit()) return logError("Can't initialize sky settings data");
  if (debugSwitch(DEBUG_RESOURCE_LOG)) logSystem("Search for input devices");
  if (!scriptEngine->open()) return logError("Can't initialize script engine");
  // The one failed start here that is only logged: the game goes on without sound, while the other
  // checked steps end the engine start.
  if (!sound->start()) logError("Sound NOT initialized");
  if (!animation->init()) return logError("Animation core NOT initialized");
  if (!questData->afterLoadInit()) return logError("Can't initialize quests engine");
  if (!dialogData->afterLoadInit()) return logError("Can't initialize dialogs engine");
  // Every connection is made and the script state holds its classes.
  reportUnwiredSlots();
  logSystem("Engine initialization done");
  log->flush(true);
  return true;
}

// Empties the subsystems but deletes none of them; that is left to the destructor. The scenes go
// first, then the render resources, the render core and the device they were made on.
void Application::release() {
  logSystem("Release resources...");
  // The game core's scenes, and the one the game loop made beside them.
  saveGame->releaseScenes();
  waypointData->releaseAll();
  renderCore->releaseResources();
  renderCore->shutdown();
  video->releaseDevice();
  // Runs after the video device is gone but before sound, quests and script variables are
  // released, so the script can still use those. It needs the script context and therefore has to
  // precede the engine's close().
  if (!launchConfig->skipsReleaseScript()) {
    ScriptCall finished;
    finished.initNoArgs("system_application_finished", 0.0f);
    finished.setLabel("Application Finished (No video)");
    finished.invoke(scriptEngine->context());
  }
  sound->shutdown();
  questLogic->release();
  sceneActions->releaseAll();
  animation->release();
  lightSets->releaseAll();
  skyData->releaseAll();
  questData->releaseAll();
  dialogData->releaseAll();
  scriptVariables->release();
  scriptEngine->close();
  mainLoop->releaseDevice();
  Dwm::release();
  input->restoreMouseSpeed();
  logSystem("Exit from game.");
  log->flush(true);
}

// A negative code only restores the mouse speed: after exit(-1) the stored code is unchanged and
// the pump keeps running. Zero is a real exit code and ends it.
void Application::exit(int code) {
  input->restoreMouseSpeed();
  if (code < 0) return;
  mainWindow->markClosing();
  exitCode = code;
  logSystem("Exit");
  log->flush(true);
}

// The mark is what makes run() return kExitFailure; the stored code alone ends the pump.
void Application::exitOnFailure() {
  failed = true;
  exit(kExitFailure);
}

// The test for null matters during construction and teardown, when launchConfig is not yet set or
// already deleted; the answer is then false.
bool Application::isPackageBuild() const { return launchConfig && launchConfig->isPackageBuild(); }

// std::exit does not unwind the stack, so an Application held in a local variable is not
// destroyed. The flag is set first so that cleanup code run during the exit can see it through
// inDebugExit(). Nothing may be logged after the close.
void Application::debugExit(int code) {
  input->restoreMouseSpeed();
  logSystem("Debug Exit from engine");
  flags |= APP_FLAG_DEBUG_EXIT;
  log->flush(true);
  log->close();
  std::exit(code);
}

// Logs each call, but changes the flag and the game time's pause together only when the state
// differs, so a second setPause(true) changes nothing. The result is false in either case and does
// not tell whether the state changed.
bool Application::setPause(bool on) {
  logScript("Pause [%s]", on ? "ON" : "OFF");
  bool current = (flags & APP_FLAG_PAUSE) != 0;
  if (current != on) {
    if (on) flags |= APP_FLAG_PAUSE;
    else flags &= ~APP_FLAG_PAUSE;
    gameTime->pause = on ? 1 : 0;
  }
  return false;
}

bool Application::runScriptFunction(const char* function, const char* argument) {
  return scriptEngine->runFunction(function, argument);
}

// False when there is no still-frame system, so the character counts as not taken. The cast keeps
// the code unit non-negative: 0xFFFF arrives as 65535.
bool Application::stillFrameInputChar(char16_t character) {
  StillFrameSystem* system = stillFrameSystem();
  return system && system->inputChar(int32_t(character));
}

void Application::toggleFullscreen() {
  // Null before the setup is created and again after the destructor has deleted it; the request is
  // then dropped.
  if (gameSetup) gameSetup->toggleFullscreen();
}

