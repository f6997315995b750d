// The sky and the rain of the world facade, read from the current scene.
#include "world/scene_facade.h"

#include "core/game_time.h"
#include "core/log.h"
#include "world/scene.h"
#include "world/scene_lightsets.h"
#include "world/scene_sky.h"

namespace {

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

int SceneFacade::sceneSkyLightMode() const {
  const SceneSky* sky = currentSky();
  return sky ? sky->lightMode() : NoSceneFacade::sceneSkyLightMode();
}

void SceneFacade::setSkyLightMode(int mode) {
  SceneSky* sky = currentSky();
  if (!sky) {
    logError("Can't set sky light mode: load scene first");
    return;
  }
  if (sky->setLightMode(mode)) currentScene()->lightsets().reinit();
  relightScene(*currentScene());
}

int SceneFacade::sceneSkyWeather() const {
  const SceneSky* sky = currentSky();
  return sky ? sky->weather() : NoSceneFacade::sceneSkyWeather();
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
  return scene ? scene->rain().show(on) : NoSceneFacade::showRain(on);
}

bool SceneFacade::generateRainMap() {
  Scene* scene = currentScene();
  if (!scene) return NoSceneFacade::generateRainMap();
  if (!scene->rain().generateMap()) return logError("Fail to generate rain map");
  return true;
}
