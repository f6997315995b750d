// The world facade's sky and rain over the current scene: the sky's
// visibility, light mode and weather are the current scene's sky's, and the
// rain is the scene's; everything else answers as without a scene. The
// application's facade builds on it.
#pragma once

#include "world/no_scene_facade.h"

class SceneFacade : public NoSceneFacade {
 public:
  // A scene counts once it has its sky: a scene made for its content
  // alone answers as none.
  bool hasScene() const override;

  bool skyVisible() const override;
  void setSkyVisible(bool visible) override;
  int sceneSkyLightMode() const override;
  // A mode the sky takes re-lights the scene's lights.
  void setSkyLightMode(int mode) override;
  int sceneSkyWeather() const override;
  void setWeather(int weather) override;
  // Both setters also update the scene's lightmaps and move its waypoint
  // links at once.

  bool showRain(bool on) override;
  // "Fail to generate rain map" when the scene's generation fails.
  bool generateRainMap() override;
};
