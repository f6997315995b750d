// The rain of a scene: made over the rain map of the scene's name when it
// is first shown or generated, and deleted when it is hidden and with the
// scene. It knows the scene's name, for the map and the messages, and the
// scene whose models a new map is traced over.
#pragma once

#include <memory>
#include <string>

class Scene;
class SceneRain;

class SceneRainControl {
 public:
  SceneRainControl(Scene& scene, const std::string& sceneName);
  ~SceneRainControl();
  SceneRainControl(const SceneRainControl&) = delete;
  SceneRainControl& operator=(const SceneRainControl&) = delete;

  // Makes the rain over the rain map of the scene's name; false, logged,
  // when there is one already or the map is missing.
  bool createMap();
  // Traces the rain map over the scene's models (making the rain first when
  // there is none) and keeps the new grid in place of the packaged one;
  // false, logged, without the map's set-up file or when the trace fails.
  bool generateMap();
  // Shows the rain (made when there is none) or hides and deletes it; false,
  // logged, only when a rain to show cannot be made.
  bool show(bool shown);
  bool shown() const;
  // Pops and deletes the rain; nothing without one.
  void release();
  // The rain, or null while the scene has none.
  SceneRain* current() const { return m_rain.get(); }

 private:
  Scene& m_scene;
  const std::string& m_sceneName;
  std::unique_ptr<SceneRain> m_rain;
};
