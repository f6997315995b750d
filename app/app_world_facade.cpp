// The World's game-world facade answered by the application's operations on
// the current scene; without the application every answer is the one
// without a scene.
#include "app/app_world_facade.h"

#include "app/application.h"
#include "core/log.h"
#include "objects/model.h"
#include "objects/model_script.h"
#include "world/scene.h"
#include "world/scene_script_objects.h"

namespace {

// May be null: g_app is set only while an Application exists, so callers test it before each use.
Application* app() { return g_app; }

// Stricter than app(): the application may exist with no scene loaded.
bool sceneHere() { return g_app && g_app->world.hasScene(); }

}  // namespace

bool AppWorldFacade::hasScene() const { return sceneHere(); }

// Without the application the mode is 1, while the weather below falls back to 0.
int AppWorldFacade::sceneSkyLightMode() const { return app() ? app()->world.sceneSkyLightMode() : 1; }

int AppWorldFacade::sceneSkyWeather() const { return app() ? app()->world.sceneSkyWeather() : 0; }

bool AppWorldFacade::setMainCharacterByName(const char* name) {
  if (!app()) return logError("Can't set main character to object [%s]: Object NOT found", name);
  return app()->world.setMainCharacterByName(name);
}

int AppWorldFacade::countObjectsOfType(int type) const {
  return app() ? app()->world.countObjectsOfType(type) : 0;
}

// A bad index is reported by the number the script gave. Without a scene
// the kinds that have lists still count as listed, empty.
std::string AppWorldFacade::actionModel() const {
  // The base is named explicitly, since a plain actionModel() would call this override again
  // without end.
  return app() ? app()->cameras.cameraActionModel() : NoSceneFacade::actionModel();
}

std::string AppWorldFacade::actionName() const {
  return app() ? app()->cameras.cameraActionName() : NoSceneFacade::actionName();
}

std::string AppWorldFacade::actionLayer() const {
  return app() ? app()->cameras.cameraActionLayer() : NoSceneFacade::actionLayer();
}

// Takes the script's index, which starts at 1. With three entries, 1 to 3 pass and 3 reads
// position 2; 0 and 4 are logged and give "INVALID".
std::string AppWorldFacade::objectNameAt(int type, int index) const {
  if (!sceneHere()) return NoSceneFacade::objectNameAt(type, index);
  const std::vector<ObjectHandle>* list = app()->world.objectListOfType(type);
  // A null list means the type has no list at all; an empty list gets past this test and fails the
  // range check instead, whatever the index.
  if (!list) {
    logError("Can't enum  obj name for index [%i]", index);
    return "INVALID";
  }
  if (index < 1 || index > int(list->size())) {
    logError("Can't enum  obj name for index [%i]: INDEX IS INVALID", index);
    return "INVALID";
  }
  return app()->world.objectNameAt(type, index - 1);
}

int AppWorldFacade::findObjectIndex(int type, const char* name) const {
  if (!sceneHere()) return NoSceneFacade::findObjectIndex(type, name);
  // Shifts a position to the script's count: position 0 becomes 1, and -1 becomes 0, the value for
  // nothing found.
  return app()->world.findObjectIndex(type, name) + 1;
}

// Returns true only after a push; a name that is not found leaves the script stack untouched here,
// so the caller must not expect a value on false.
bool AppWorldFacade::pushSceneObject(lua_State* state, SceneObjectKind kind, const char* name) {
  Scene* scene = currentScene();
  // Without a scene the World still names what it looked for.
  if (!sceneHere() || !scene) return NoSceneFacade::pushSceneObject(state, kind, name);
  const char* text = name ? name : "";
  switch (kind) {
    case SceneObjectKind::Model: {
      // An object of another class under this name casts to null and counts as not found.
      Model* model = dynamic_cast<Model*>(app()->world.findObject(text, true).get());
      if (!model) return false;
      pushModelScriptObject(state, model);
      return true;
    }
    case SceneObjectKind::Light:
      // The lookup stands first so that the push runs only for a light that exists; particles and
      // sprites follow the same order.
      return !app()->world.findLight(text, true).isNull() && pushSceneLight(state, *scene, text);
    case SceneObjectKind::Particle:
      return !app()->world.findParticle(text, true).isNull() && pushSceneParticle(state, *scene, text);
    case SceneObjectKind::Sprite:
      return !app()->world.findSprite(text, true).isNull() && pushSceneSprite(state, *scene, text);
  }
  // Reached only by a kind outside the four cases.
  return false;
}

bool AppWorldFacade::hasNearestWaypoint(const char* name) {
  if (!sceneHere()) return NoSceneFacade::hasNearestWaypoint(name);
  // Keeps its initial value when there is no main character or it is not a Model, so the search
  // still has a starting point.
  Vector3 point;
  if (Scene* scene = currentScene()) {
    if (Model* hero = dynamic_cast<Model*>(scene->mainCharacterHandle().get())) {
      point = hero->worldTransform().t;
    }
  }
  return app()->world.findNearestWaypoint(name, point) != nullptr;
}

bool AppWorldFacade::showRain(bool on) {
  return app() ? app()->world.showRain(on) : NoSceneFacade::showRain(on);
}

bool AppWorldFacade::generateRainMap() {
  return app() ? app()->world.generateRainMap() : NoSceneFacade::generateRainMap();
}

bool AppWorldFacade::updateAimPoint(const char* name) {
  // A null scene ends the && below before the call, so the answer is false without a message from
  // here.
  Scene* scene = sceneHere() ? currentScene() : nullptr;
  return scene && scene->updateAimPoint(name);
}

bool AppWorldFacade::alignDynamicWaypoint(const char* a, const char* b, const char* c) {
  Scene* scene = sceneHere() ? currentScene() : nullptr;
  return scene && scene->dynamicWaypoints().createDynamicWaypoint(a, b, c);
}

bool AppWorldFacade::customizeObjectsMatching(int type, const char* text, bool show) {
  return app() && app()->world.customizeObjectsMatching(type, text, show, nullptr);
}

bool AppWorldFacade::findModel(const char* name) {
  if (!sceneHere()) return NoSceneFacade::findModel(name);
  // Any object found under the name counts; its class is not tested here.
  return !app()->world.findObject(name, true).isNull();
}
