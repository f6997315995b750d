// The object lists and the sky of the world facade, read from the current
// scene.
#include "world/scene_facade.h"

#include "core/game_time.h"
#include "core/log.h"
#include "objects/game_object_type.h"
#include "objects/model.h"
#include "objects/model_script.h"
#include "world/scene.h"
#include "world/scene_sky.h"

namespace {

constexpr int kWaypointType = 15;

SceneSky* currentSky() {
  Scene* scene = currentScene();
  return scene ? scene->sky() : nullptr;
}

// After the sky's light mode or weather changed: the models take the
// lightmaps of the new pair, and the waypoint links move at once.
void relightScene(Scene& scene) {
  scene.updateLightmaps();
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime, -1.0);
  scene.updateWaypointLinks(frame, true);
}

}  // namespace

bool SceneFacade::hasScene() const { return currentSky() != nullptr; }

bool SceneFacade::skyVisible() const {
  const SceneSky* sky = currentSky();
  return sky ? sky->isVisible() : NoSceneFacade::skyVisible();
}

void SceneFacade::setSkyVisible(bool visible) {
  if (SceneSky* sky = currentSky()) sky->setVisible(visible);
}

int SceneFacade::currentSkyLightMode() const {
  const SceneSky* sky = currentSky();
  return sky ? sky->lightMode() : NoSceneFacade::currentSkyLightMode();
}

void SceneFacade::setSkyLightMode(int mode) {
  SceneSky* sky = currentSky();
  if (!sky) {
    logError("Can't set sky light mode: load scene first");
    return;
  }
  if (sky->setLightMode(mode)) currentScene()->reinitLightsets();
  relightScene(*currentScene());
}

int SceneFacade::currentWeather() const {
  const SceneSky* sky = currentSky();
  return sky ? sky->weather() : NoSceneFacade::currentWeather();
}

void SceneFacade::setWeather(int weather) {
  SceneSky* sky = currentSky();
  if (!sky) {
    logError("Can't set sky weather: load scene first");
    return;
  }
  sky->setWeather(weather);
  relightScene(*currentScene());
}

bool SceneFacade::showRain(bool on) {
  Scene* scene = currentScene();
  return scene ? scene->showRain(on) : NoSceneFacade::showRain(on);
}

bool SceneFacade::generateRainMap() {
  Scene* scene = currentScene();
  if (!scene) return NoSceneFacade::generateRainMap();
  if (!scene->generateRainMap()) return logError("Fail to generate rain map");
  return true;
}

int SceneFacade::countObjectsOfType(int type) const {
  const Scene* scene = currentScene();
  return scene ? scene->countObjectsOfType(type) : NoSceneFacade::countObjectsOfType(type);
}

std::string SceneFacade::objectNameAt(int type, int index) const {
  const Scene* scene = currentScene();
  return scene ? scene->objectNameAt(type, index) : NoSceneFacade::objectNameAt(type, index);
}

int SceneFacade::findObjectIndex(int type, const char* name) const {
  const Scene* scene = currentScene();
  if (!scene) return NoSceneFacade::findObjectIndex(type, name);
  // The scene has no waypoints.
  if (type == kWaypointType) return 0;
  if (type != GameObjectType_PARTICLE && type != GameObjectType_MODEL &&
      type != GameObjectType_SPRITE) {
    logError("Can't enum  obj find [%s]: requested type is empty", name);
    return 0;
  }
  return scene->findObjectIndex(type, name);
}

bool SceneFacade::pushSceneObject(lua_State* state, SceneObjectKind kind, const char* name) {
  Scene* scene = currentScene();
  if (scene && kind == SceneObjectKind::Sprite) return pushSceneSprite(state, *scene, name);
  if (scene && kind == SceneObjectKind::Light) return pushSceneLight(state, *scene, name);
  if (scene && kind == SceneObjectKind::Particle) {
    return pushSceneParticle(state, *scene, name);
  }
  if (scene && kind == SceneObjectKind::Model) {
    const char* text = name ? name : "";
    Model* model = scene->findModel(text);
    if (!model) return logError("Can't find game object with name [%s]", text);
    pushModelScriptObject(state, model);
    return true;
  }
  return NoSceneFacade::pushSceneObject(state, kind, name);
}
