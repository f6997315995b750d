// The game-world facade's rain, waypoints, screen actions, sky, main
// character, per-frame state phase and script-host services.
#include <cmath>

#include "app/game_world.h"
#include "app/handle_model.h"
#include "core/log.h"
#include "geometry/zelk_pose.h"
#include "input/input_system.h"
#include "objects/model.h"
#include "objects/model_services.h"
#include "script/script_call.h"
#include "script/script_engine.h"
#include "script/script_variables.h"
#include "script/timer_core.h"
#include "world/save_game.h"
#include "world/scene.h"
#include "world/scene_screen_actions.h"
#include "world/scene_sky.h"

// Forwards requests about rain, waypoints, screen actions, sky, the main character and frame
// phases to the current scene, and script requests to the global script services. The scene is
// fetched anew in each call that needs it, so nothing here holds on to one across a scene change.
// Without a scene the answer is a neutral value such as null or -1, a quiet no-op, or a logged
// refusal. Input is given to the main character by attachMainCharacterInput and taken away by
// releaseMainControllerInput.
bool GameWorld::generateRainMap() {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't generate rain map: load scene first");
  if (!scene->rain().generateMap()) return logError("Fail to generate rain map");
  return true;
}

bool GameWorld::showRain(bool shown) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't change rain visibility: load scene first");
  return scene->rain().show(shown);
}

ZelkPose* GameWorld::findWaypoint(int32_t kind, const char* name, bool report) {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't search waypoints: Create scene first");
    return nullptr;
  }
  return scene->dynamicWaypoints().findWaypointByKind(kind, name, report);
}

// Unlike findWaypoint, it checks the type of what was found, so a waypoint of another type with
// that name gives null.
ZelkPose* GameWorld::findCameraWaypoint(const char* name, bool report) {
  // The lookup answers a name whatever its type: only a camera will do.
  ZelkPose* pose = findWaypoint(PoseType_CAMERA, name, report);
  return pose && pose->poseType() == PoseType_CAMERA ? pose : nullptr;
}

ZelkPose* GameWorld::findNearestWaypoint(const char* names, const Vector3& point) {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't search nearest waypoints: Create scene first");
    return nullptr;
  }
  return scene->dynamicWaypoints().findNearestWaypointTo(names, point);
}

ZelkPose* GameWorld::findWaypointPose(const char* name, bool report) {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't search waypoints: Create scene first");
    return nullptr;
  }
  return scene->dynamicWaypoints().findWaypointByName(name, report);
}

// Quiet where the searches above log: null covers both no scene and no loaded set.
SceneWaypoints* GameWorld::currentWaypoints() {
  Scene* scene = currentScene();
  return scene ? scene->waypointSet().loadedSet() : nullptr;
}

ZelkSceneActionData* GameWorld::currentScreenActions() {
  Scene* scene = currentScene();
  return scene ? scene->screenActions()->loadedResource() : nullptr;
}

bool GameWorld::selectActionsScreen(const char* name) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't select actions screen: load scene first");
  return scene->screenActions()->selectScreen(name);
}

int32_t GameWorld::currentScreenActionsIndex() {
  Scene* scene = currentScene();
  return scene ? scene->screenActions()->selectedScreenIndex() : -1;
}

// The pointer's screen position maps onto the screen actions' grid at a
// quarter of its size.
int32_t GameWorld::actionAtCursor() {
  Scene* scene = currentScene();
  SceneScreenActions* actions = scene ? scene->screenActions() : nullptr;
  // -1 stands for nothing hit, and also for no scene, no screen actions or no input system.
  if (!actions || !g_input) return -1;
  const InputVirtualPointer& pointer = g_input->pointer();
  // The actions' grid is a quarter of the pointer's pixels, cut towards zero.
  const float x = std::trunc(pointer.x * 0.25f);
  // A pointer at (1022, 515) scales to (255.5, 128.75) and tests cell (255, 128). Slightly
  // negative positions still count as cell 0: -3 becomes -0.75 and is cut to -0.0, which passes
  // the test below, while -4 becomes -1 and is refused.
  const float y = std::trunc(pointer.y * 0.25f);
  // Positions beyond the grid (and any the cell index cannot hold) hit
  // nothing.
  if (!(x >= 0.0f && x < 4096.0f && y >= 0.0f && y < 4096.0f)) return -1;
  return actions->hitTest(int32_t(x), int32_t(y));
}

// 0 is the answer both without a scene and for a scene without a sky, so a caller can't tell these
// from a sky whose weather is 0.
int32_t GameWorld::sceneSkyWeather() const {
  const Scene* scene = currentScene();
  const SceneSky* sky = scene ? scene->sky() : nullptr;
  return sky ? sky->weather() : 0;
}

// The fallback here is 1, not 0 as for the weather.
int32_t GameWorld::sceneSkyLightMode() const {
  const Scene* scene = currentScene();
  const SceneSky* sky = scene ? scene->sky() : nullptr;
  return sky ? sky->lightMode() : 1;
}

bool GameWorld::setMainCharacter(ObjectHandle handle) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't set main character: load scene first");
  return scene->setMainCharacter(handle);
}

bool GameWorld::setMainCharacterByName(const char* name) {
  const ObjectHandle handle = findObject(name, true);
  // Returning here keeps a failed name search from passing a null handle to setMainCharacter.
  if (handle.isNull()) {
    return logError("Can't set main character to object [%s]: Object NOT found", name ? name : "");
  }
  return setMainCharacter(handle);
}

ObjectHandle GameWorld::mainCharacter() {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't get main character: load scene first");
    return ObjectHandle();
  }
  return scene->mainCharacterHandle();
}

// A missing scene or an unset main character gives null without a log line, so this can be asked
// freely; a handle that is set but gives no model is logged. Null may also mean a model without a
// controller.
ModelControllerService* GameWorld::mainController() {
  Scene* scene = currentScene();
  const ObjectHandle handle = scene ? scene->mainCharacterHandle() : ObjectHandle();
  if (handle.isNull()) return nullptr;
  Model* model = modelOf(handle);
  if (!model) {
    logError("Can't get main controller: Set main character first");
    return nullptr;
  }
  return model->controller();
}

// True even when there was no model to release.
bool GameWorld::releaseMainControllerInput() {
  Scene* scene = currentScene();
  Model* model = scene ? modelOf(scene->mainCharacterHandle()) : nullptr;
  if (model) model->setMainCharacter(false);
  return true;
}

// Marks the model as main character, turns the camera rig to its facing, then clears the
// controller's motion and updates the rig. Having no main character model counts as success. A
// missing controller is found late: by then the model is marked and the rig aligned, and neither
// is undone.
bool GameWorld::attachMainCharacterInput(const TimeFrame& frame) {
  Scene* scene = currentScene();
  Model* model = scene ? modelOf(scene->mainCharacterHandle()) : nullptr;
  if (!model) return true;
  model->setMainCharacter(true);
  Matrix34 facing;
  model->getFacingBasis(facing);
  if (g_input) {
    // The rig is synced to this frame before it is aligned; its update waits until the
    // controller's motion has been reset.
    g_input->syncCameraRig(frame);
    g_input->cameraRig().alignTo(facing, frame);
  }
  ModelControllerService* controller = model->controller();
  if (!controller) return logError("Main character without controller: Attach conroller first");
  controller->resetMotion();
  if (g_input) g_input->cameraRig().update(frame);
  return true;
}

void GameWorld::sceneUpdateState(const TimeFrame& frame) {
  if (Scene* scene = currentScene()) scene->updateState(frame, 0);
}

bool GameWorld::scriptFunctionExists(const char* name) {
  // The engine and the name are tested first, so testFunction isn't reached with a null name.
  return g_scriptEngine && name && g_scriptEngine->testFunction(name);
}

bool GameWorld::queueScriptEvent(const ScriptCall& call, const char* name) {
  if (!g_scriptEngine) return false;
  // The label goes on a copy because the caller's call is const; the copy is then moved into the
  // queue and not used again here.
  ScriptCall labelled = call;
  labelled.setLabel(name);
  g_scriptEngine->queueCall(std::move(labelled));
  return true;
}

// Runs the call before returning, in the engine's context, and gives invoke's own result;
// queueScriptEvent's true merely says that the call was queued.
bool GameWorld::callScriptEventNow(const ScriptCall& call, const char* name) {
  if (!g_scriptEngine) return false;
  ScriptCall labelled = call;
  labelled.setLabel(name);
  return labelled.invoke(g_scriptEngine->context());
}

// The global timers, which need no scene; sceneTimers gives those of the current scene.
TimerCoreAPI* GameWorld::timersApi() { return g_timers; }

TimerCoreAPI* GameWorld::sceneTimers() {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't get timers interface: Create scene first");
    return nullptr;
  }
  return &scene->timers();
}

bool GameWorld::resetScriptGlobals() {
  logInfo("Reset globals variables values");
  // False when the variable store doesn't exist; otherwise the store's own answer.
  return g_scriptVariables && g_scriptVariables->resetGlobals();
}

// Sets the flag and nothing more; it is not cleared here.
bool GameWorld::markWindowInactive() {
  windowInactive = true;
  return true;
}

// The save game's scene counts too, so this can be true while currentScene() is null. Callers must
// still test the scene they fetch.
bool GameWorld::hasScene() const {
  return (g_saveGame && g_saveGame->currentScene() != nullptr) || currentScene() != nullptr;
}

// The current scene's phases: per frame its timers, waypoint links and
// finish phase; per fixed step motion then animation. The state phase runs
// before drawing, from the camera.
void GameWorld::sceneUpdateTimers(const TimeFrame& frame) {
  if (Scene* scene = currentScene()) scene->updateTimers(frame);
}
void GameWorld::sceneUpdateWaypointLinks(const TimeFrame& frame, int force, int always) {
  // Any non-zero int counts as true, so 2 and -1 act like 1.
  if (Scene* scene = currentScene()) scene->updateWaypointLinks(frame, force != 0, always != 0);
}
void GameWorld::sceneUpdateFinish(const TimeFrame& frame) {
  if (Scene* scene = currentScene()) scene->updateFinish(frame, 0);
}
void GameWorld::sceneUpdateMotion(const TimeFrame& frame) {
  if (Scene* scene = currentScene()) scene->updateMotion(frame, 0);
}
void GameWorld::sceneUpdateAnimation(const TimeFrame& frame) {
  if (Scene* scene = currentScene()) scene->updateAnimation(frame, 0);
}
