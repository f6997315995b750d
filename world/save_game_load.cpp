// The game core's scene list and the road that loads a scene by name: the
// previous scene popped, the new one made by its resource, initialised and
// pushed, the device data allocated; every failure gives the previous scene
// back. Also the releases when a game ends and the restore after a load.
#include <string>

#include "core/game_time.h"
#include "core/log.h"
#include "core/stage_guard.h"
#include "core/text_helpers.h"
#include "files/image_buffer.h"
#include "input/input_system.h"
#include "objects/object_repository.h"
#include "render/render_core.h"
#include "render/render_scene_services.h"
#include "script/script_engine.h"
#include "script/timer_core.h"
#include "world/game_core_services.h"
#include "world/save_game.h"
#include "world/save_game_steps.h"
#include "world/scene.h"
#include "world/scene_resource.h"
#include "world/scene_services.h"

namespace {

const std::string kDashes(107, '-');

// A time frame that keeps the clocks' current deltas.
TimeFrame currentFrame() {
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
  return frame;
}

}  // namespace

SaveGame::SaveGame() = default;

SaveGame::~SaveGame() {
  if (!m_loadedScenes.empty()) {
    logError(" Can't release game save core: Not all scene released");
  }
}

Scene* SaveGame::loadedScene(int32_t index) const {
  if (index < 0 || index >= int32_t(m_loadedScenes.size())) return nullptr;
  const ObjectHandle handle = m_loadedScenes[size_t(index)];
  if (handle.value() == 0) return nullptr;
  return dynamic_cast<Scene*>(handle.get());
}

int32_t SaveGame::findLoadedScene(const char* sceneName) const {
  if (!sceneName) return -1;
  for (int32_t i = 0; i < int32_t(m_loadedScenes.size()); ++i) {
    const Scene* loaded = loadedScene(i);
    if (loaded && std::string(loaded->name()) == sceneName) return i;
  }
  return -1;
}

void SaveGame::setSoundScene(Scene* current) { gameCoreSubsystems().setSoundScene(current); }

void SaveGame::detachSoundScene() { setSoundScene(nullptr); }

void SaveGame::pushPrevious(int32_t previous) {
  m_currentIndex = previous;
  Scene* scene = loadedScene(previous);
  if (scene) scene->push();
  setSoundScene(scene);
}

void SaveGame::loadScene(const char* requested) {
  flags &= ~kFlagRunning;
  if (!(flags & kFlagLoadAllowed)) {
    logError(
        "Load NOT enabled from this execution point (called from SCENE object event handler), use "
        "delayed call instead)");
  }
  if (g_scriptEngine) g_scriptEngine->runDueCalls();
  detachSoundScene();
  setScriptsDisabled(true);
  const int32_t previous = m_currentIndex;
  sceneLoading = true;

  const char* sceneName = requested ? requested : "test";
  ZelkSceneDataInstance* resource = requestSceneResource(sceneName);
  scene = resource ? resource->name() : sceneName;
  logSystem("%s", kDashes.c_str());
  logSystem("Start to load scene [%s]", scene.c_str());
  flushLog();

  detachSoundScene();
  // A scene keeps a shorter name than its resource may: look it up by the
  // name it would hold, or an over-long name would load it twice.
  if (scene.size() > kNameFieldSize - 1) scene.resize(kNameFieldSize - 1);
  const int32_t found = findLoadedScene(scene.c_str());
  if (found >= 0 && found == m_currentIndex) {
    setSoundScene(loadedScene(m_currentIndex));
    sceneLoading = false;
    setScriptsDisabled(false);
    logError("Can't load scene [%s]: Already loaded", scene.c_str());
    return;
  }
  if (Scene* current = loadedScene(m_currentIndex)) {
    if (!current->pop(false)) {
      current->push();
      setSoundScene(current);
      sceneLoading = false;
      setScriptsDisabled(false);
      return;
    }
  }
  releaseEngineData();
  startProgress();

  if (found >= 0) {
    m_currentIndex = found;
  } else {
    Scene* created = resource ? resource->createScene() : nullptr;
    if (!created) {
      pushPrevious(previous);
      finishProgress();
      logError("Can't create new scene [%s]", scene.c_str());
      setScriptsDisabled(false);
      return;
    }
    m_loadedScenes.push_back(ObjectHandle(created));
    m_currentIndex = int32_t(m_loadedScenes.size()) - 1;
    if (!created->initialize()) {
      logError("\r\n\r\n>>CRITICAL ERROR:\r\n\r\n Failed scene [%s] initialization", scene.c_str());
      // Released first, so nothing the scene made is left behind in the
      // repository pointing at it.
      created->release();
      delete created;
      m_loadedScenes.pop_back();
      pushPrevious(previous);
      finishProgress();
      sceneLoading = false;
      setScriptsDisabled(false);
      return;
    }
  }

  Scene* current = loadedScene(m_currentIndex);
  if (!current) {
    pushPrevious(previous);
    finishProgress();
    logError("Scene not created.");
    sceneLoading = false;
    setScriptsDisabled(false);
    return;
  }
  scene = current->name();
  if (!current->push()) {
    // The new scene stays loaded, but it must not stay pushed beside the
    // previous one.
    current->pop(false);
    pushPrevious(previous);
    finishProgress();
    sceneLoading = false;
    setScriptsDisabled(false);
    logError("Fail push current game scene");
    return;
  }
  if (!restore()) {
    setSoundScene(current);
    if (progressActive()) finishProgress();
    logError(" Can't initialize game scene [%s]", scene.c_str());
    sceneLoading = false;
    setScriptsDisabled(false);
    return;
  }
  logSystem("%s", kDashes.c_str());
  logSystem("Success load scene [%s]", scene.c_str());
  flushLog();
  setSoundScene(current);
  flags |= kFlagRunning;
  sceneLoading = false;
}

bool SaveGame::requestLoadScene(const char* sceneName) {
  if (!(flags & kFlagLoadAllowed)) {
    return logError(
        "Load NOT enabled from this script execution point (called from SCENE object event "
        "handler), use delayed call instead)");
  }
  runGuardedVoid("Exception at load scene", [this, sceneName] { loadScene(sceneName); });
  if (flags & kFlagRunning) return true;
  return logError("Can't load scene [%s]", sceneName ? sceneName : "test");
}

bool SaveGame::releaseEngineData() {
  GameCoreSubsystemService& subsystems = gameCoreSubsystems();
  subsystems.setSoundScene(nullptr);
  subsystems.releaseAllSounds();
  if (g_renderCore) {
    g_renderCore->hidePostEffectLayers();
    g_renderCore->debugCore.clearOverlays();
  }
  if (SceneReleaseService* service = sceneReleaseService()) service->clearStillFrame();
  if (g_renderCore && g_renderCore->sky) g_renderCore->sky->releaseAll();
  if (g_scriptEngine) g_scriptEngine->runDueCalls();
  if (g_renderCore) g_renderCore->resetLoadedFlags();
  flushLog();
  return true;
}

void SaveGame::releaseUnusedData() {
  if (g_renderCore) g_renderCore->releaseUnusedResources();
  gameCoreSubsystems().releaseUnusedAnimationData();
  gameCoreSubsystems().releaseIdleSoundSources();
  flushLog();
}

bool SaveGame::initializeEngineData() {
  progressStep(16, 0.0f);
  setScriptsDisabled(false);
  if (onInitialize.empty()) {
    logScriptError("Event [game.onInitialize] not initialized");
  } else if (g_scriptEngine) {
    g_scriptEngine->runFunction(onInitialize.c_str());
  }
  setScriptsDisabled(true);
  bool result = true;
  if (!g_renderCore || !g_renderCore->loadResources(true)) {
    result = logError("Fail to allocate render data");
  }
  if (!g_renderCore || !g_renderCore->loadTexturesAndMovies(true)) {
    result = logError("Fail to allocate textures data");
  }
  if (!gameCoreSubsystems().allocateAnimationData()) {
    result = logError("Fail to allocate animation data");
  }
  if (!gameCoreSubsystems().prepareSoundBuffers()) {
    result = logError("Fail to allocate sound data");
  }
  // A restore outside a load (none started the progress) fires no finish
  // without its start.
  if (progressActive()) {
    finishProgress();
  } else {
    setScriptsDisabled(false);
  }
  return result;
}

bool SaveGame::restore() {
  if (g_renderCore && g_renderCore->sky && !g_renderCore->sky->restore()) {
    return logError(" Can't restore render misc game objects");
  }
  releaseUnusedData();
  initializeEngineData();
  if (Scene* current = currentScene()) {
    if (!gameCoreSubsystems().restoreSceneSounds(*current, currentFrame())) {
      logError("Fail to restore scene sounds");
      flushLog();
    }
  }
  flushLog();
  return true;
}

// The input devices' flush waits 100 ms for what is still on its way. A
// game load spends that wait while sounds play: the release flushes before
// it stops anything, and here the scene's sounds play again (their buffers
// from the last preparation) before the wait, so the main thread's waits
// never leave the mix silent. The restore after it, whose allocations set
// the clocks going afresh, finds them playing and leaves them.
bool SaveGame::resetInputAndRestore() {
  const TimeFrame frame = currentFrame();
  if (Scene* current = currentScene()) gameCoreSubsystems().restoreSceneSounds(*current, frame);
  if (g_input) {
    g_input->flushDevices(frame);
    g_input->syncCameraRig(frame);
  }
  return restore();
}

bool SaveGame::releaseScenes() {
  if (g_input) g_input->flushDevices(currentFrame());
  detachSoundScene();
  for (size_t i = 0; i < m_loadedScenes.size(); ++i) {
    if (Scene* loaded = loadedScene(int32_t(i))) {
      loaded->release();
      delete loaded;
    } else {
      logError("Can't find scene object [%i]", int(i));
    }
    m_loadedScenes[i] = ObjectHandle();
  }
  m_loadedScenes.clear();
  m_loadedScenes.shrink_to_fit();
  scene.clear();
  model.clear();
  save_file.clear();
  m_currentIndex = -1;
  gameCoreSubsystems().releaseOutsideScene();
  if (SceneReleaseService* service = sceneReleaseService()) service->releaseModules(1);
  if (g_objects) g_objects->releaseAll();
  gameCoreSubsystems().clearQuestRuntime();
  if (g_timers) g_timers->deleteAll();
  return releaseEngineData();
}

bool SaveGame::gameOver() {
  if (!(flags & kFlagLoadAllowed)) {
    logError(
        "Game over NOT  enabled from this execution point (called from SCENE object event "
        "handler), use delayed call instead)");
  }
  detachSoundScene();
  logSystem("----------------- Finalize current game ----------------------");
  releaseScenes();
  gameCoreSubsystems().resetScriptGlobals();
  logSystem("------------ Current game successfully finalized -------------");
  return true;
}
