// The game-world facade's rain, waypoints, screen actions, sky, main
// character, per-frame state phase and script-host services.
#include <cmath>

#include "app/application.h"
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
#include "world/scene.h"
#include "world/scene_screen_actions.h"
#include "world/scene_sky.h"

// logError answers false, so a missing scene and a failed generation both leave the method as
// logged failures.
bool Application::generateRainMap() {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't generate rain map: load scene first");
  if (!scene->generateRainMap()) return logError("Fail to generate rain map");
  return true;
}

bool Application::showRain(bool shown) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't change rain visibility: load scene first");
  return scene->showRain(shown);
}

ZelkPose* Application::findWaypoint(int32_t kind, const char* name, bool report) {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't search waypoints: Create scene first");
    return nullptr;
  }
  return scene->findWaypointByKind(kind, name, report);
}

ZelkPose* Application::findCameraWaypoint(const char* name, bool report) {
  // The lookup answers a name whatever its type: only a camera will do.
  ZelkPose* pose = findWaypoint(PoseType_CAMERA, name, report);
  return pose && pose->poseType() == PoseType_CAMERA ? pose : nullptr;
}

ZelkPose* Application::findNearestWaypoint(const char* names, const Vector3& point) {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't search nearest waypoints: Create scene first");
    return nullptr;
  }
  return scene->findNearestWaypointTo(names, point);
}

ZelkPose* Application::findWaypointPose(const char* name, bool report) {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't search waypoints: Create scene first");
    return nullptr;
  }
  return scene->findWaypointByName(name, report);
}

// A missing scene is an ordinary answer here: null comes back without the error that the waypoint
// lookups above write.
SceneWaypoints* Application::currentWaypoints() {
  Scene* scene = currentScene();
  return scene ? scene->waypointData() : nullptr;
}

ZelkSceneActionData* Application::currentScreenActions() {
  Scene* scene = currentScene();
  return scene ? scene->actionsData() : nullptr;
}

bool Application::selectActionsScreen(const char* name) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't select actions screen: load scene first");
  return scene->selectScreen(name);
}

// Without a scene the index is -1, the same "none" that actionAtCursor uses.
int32_t Application::currentScreenActionsIndex() {
  Scene* scene = currentScene();
  return scene ? scene->currentActionsScreen() : -1;
}

// The pointer's screen position maps onto the screen actions' grid at a
// quarter of its size.
int32_t Application::actionAtCursor() {
  // A missing scene, missing screen actions or missing input all mean that nothing is hit, and no
  // error is logged.
  Scene* scene = currentScene();
  SceneScreenActions* actions = scene ? scene->screenActions() : nullptr;
  if (!actions || !input) return -1;
  const InputVirtualPointer& pointer = input->pointer();
  // The actions' grid is a quarter of the pointer's pixels, cut towards zero.
  const float x = std::trunc(pointer.x * 0.25f);
  // A pointer at (1023, 767) gives 255.75 and 191.75, so cell (255, 191). Cutting towards zero
  // also pulls in a pointer just outside the edge: -3 becomes -0.75 and then -0, which passes the
  // test below as 0, while -4 becomes -1 and is refused.
  const float y = std::trunc(pointer.y * 0.25f);
  // Positions beyond the grid (and any the cell index cannot hold) hit
  // nothing.
  if (!(x >= 0.0f && x < 4096.0f && y >= 0.0f && y < 4096.0f)) return -1;
  // The casts are in range here, from 0 to 4095 on both axes. The test above is written as a
  // negation so that a NaN, for which every comparison is false, is refused too and never reaches
  // a cast.
  return actions->hitTest(int32_t(x), int32_t(y));
}

int32_t Application::sceneSkyWeather() const {
  const Scene* scene = currentScene();
  const SceneSky* sky = scene ? scene->sky() : nullptr;
  // Weather falls back to 0 when there is no scene or the scene has no sky.
  return sky ? sky->weather() : 0;
}

int32_t Application::sceneSkyLightMode() const {
  const Scene* scene = currentScene();
  const SceneSky* sky = scene ? scene->sky() : nullptr;
  // The fallback is 1 here, unlike the 0 of the weather, so callers cannot treat both defaults
  // alike.
  return sky ? sky->lightMode() : 1;
}

bool Application::setMainCharacter(ObjectHandle handle) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't set main character: load scene first");
  return scene->setMainCharacter(handle);
}

bool Application::setMainCharacterByName(const char* name) {
  const ObjectHandle handle = findObject(name, true);
  if (handle.isNull()) {
    // A null name is replaced before formatting, because passing null for %s is undefined.
    return logError("Can't set main character to object [%s]: Object NOT found", name ? name : "");
  }
  return setMainCharacter(handle);
}

ObjectHandle Application::mainCharacter() {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't get main character: load scene first");
    return ObjectHandle();
  }
  return scene->mainCharacterHandle();
}

// Having no scene or no main character gives null silently; an error is logged only when a handle
// is set but leads to no model. The model's own controller may also be null, so callers must test
// the result in every case.
ModelControllerService* Application::mainController() {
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

// Succeeds even when there is no scene or main character, since then there is no input to take
// away.
bool Application::releaseMainControllerInput() {
  Scene* scene = currentScene();
  Model* model = scene ? modelOf(scene->mainCharacterHandle()) : nullptr;
  if (model) model->setMainCharacter(false);
  return true;
}

// Gives the main character the input and turns the camera rig to its facing, the counterpart of
// releaseMainControllerInput. Having no main character counts as success.
bool Application::attachMainCharacterInput(const TimeFrame& frame) {
  Scene* scene = currentScene();
  Model* model = scene ? modelOf(scene->mainCharacterHandle()) : nullptr;
  if (!model) return true;
  model->setMainCharacter(true);
  Matrix34 facing;
  model->getFacingBasis(facing);
  if (input) {
    // The rig is synchronised before it is aligned to the model's facing, and both steps use the
    // same frame.
    input->syncCameraRig(frame);
    input->cameraRig().alignTo(facing, frame);
  }
  ModelControllerService* controller = model->controller();
  // This failure comes late: the model is already marked as main character and the rig already
  // aligned, and neither is undone.
  if (!controller) return logError("Main character without controller: Attach conroller first");
  controller->resetMotion();
  // The rig's update comes last, after the alignment and after the controller's motion has been
  // reset.
  if (input) input->cameraRig().update(frame);
  return true;
}

void Application::sceneUpdateState(const TimeFrame& frame) {
  if (Scene* scene = currentScene()) scene->updateState(frame, 0);
}

bool Application::scriptFunctionExists(const char* name) {
  return scriptEngine && name && scriptEngine->testFunction(name);
}

// The caller's call is const, so the label goes onto a copy, which is then moved into the engine's
// queue. True means that the call was queued and says nothing of its outcome.
bool Application::queueScriptEvent(const ScriptCall& call, const char* name) {
  if (!scriptEngine) return false;
  ScriptCall labelled = call;
  labelled.setLabel(name);
  scriptEngine->queueCall(std::move(labelled));
  return true;
}

// Labels a copy like queueScriptEvent but invokes it before returning, so the result is that of
// the call itself. False can therefore also mean that there is no script engine.
bool Application::callScriptEventNow(const ScriptCall& call, const char* name) {
  if (!scriptEngine) return false;
  ScriptCall labelled = call;
  labelled.setLabel(name);
  return labelled.invoke(scriptEngine->context());
}

TimerCoreAPI* Application::timersApi() { return timers; }

TimerCoreAPI* Application::sceneTimers() {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't get timers interface: Create scene first");
    return nullptr;
  }
  // The timers are part of the scene, so the pointer must not be kept beyond the scene's life.
  return &scene->timers();
}

bool Application::resetScriptGlobals() {
  logInfo("Reset globals variables values");
  // Without script variables the answer is false, though the message above has been logged by
  // then.
  return scriptVariables && scriptVariables->resetGlobals();
}

// The flag is false in still-frame mode and true in every other camera mode.
bool Application::activityFlag() const { return cameraMode != CAMERA_MODE_STILLFRAME; }

bool Application::markWindowInactive() {
  windowInactive = true;
  return true;
}
