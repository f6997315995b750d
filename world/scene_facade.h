// The game-world facade over the scene: the object lists answer from
// the current scene, its models, sprites, lights and particles are handed
// to scripts, and the sky's visibility, light mode and weather are the
// current scene's sky's; everything else (waypoints, links) answers as
// without a scene, since the scene has none of it.
#pragma once

#include "world/no_scene_facade.h"

class SceneFacade : public NoSceneFacade {
 public:
  // A scene counts once it has its sky: a scene made for its content
  // alone answers as none.
  bool hasScene() const override;

  bool skyVisible() const override;
  void setSkyVisible(bool visible) override;
  int currentSkyLightMode() const override;
  // A mode the sky takes re-lights the scene's lights.
  void setSkyLightMode(int mode) override;
  int currentWeather() const override;
  void setWeather(int weather) override;
  // Both setters also update the scene's lightmaps and move its waypoint
  // links at once.

  bool showRain(bool on) override;
  // "Fail to generate rain map" when the scene's generation fails.
  bool generateRainMap() override;

  int countObjectsOfType(int type) const override;
  std::string objectNameAt(int type, int index) const override;
  int findObjectIndex(int type, const char* name) const override;
  // The scene's sprites, lights, particles and models.
  bool pushSceneObject(lua_State* state, SceneObjectKind kind, const char* name) override;
};
