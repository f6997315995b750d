// A scene's cameras: the list of its camera objects (made through the
// installed camera factory, pushed and popped with the scene), which of
// them is current, the lookups by name, their update in the animation
// phase and their saved form. It knows of the scene the scene itself (the
// factory makes cameras for it), its name for the messages and whether it
// is pushed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FieldReader;
class FieldWriter;
class Scene;
class SceneCameraObject;
struct TimeFrame;

class SceneCameras {
 public:
  SceneCameras(Scene& scene, const std::string& sceneName, std::function<bool()> scenePushed);
  ~SceneCameras();
  SceneCameras(const SceneCameras&) = delete;
  SceneCameras& operator=(const SceneCameras&) = delete;

  int32_t count() const { return int32_t(m_list.size()); }
  // The camera at that index, null for a bad index.
  SceneCameraObject* at(int32_t index) const;
  // The current camera's index (-1: none) and the camera itself.
  int32_t currentIndex() const { return m_current; }
  SceneCameraObject* current() const { return at(m_current); }
  // An index outside the list makes none current.
  void setCurrentIndex(int32_t index);
  // A camera of that name made and listed (the first one becomes the
  // current camera), pushed when the scene is; null when no factory makes
  // one.
  SceneCameraObject* add(const char* name);
  // Makes the camera of exactly that name current; false ("Can't find
  // camera with name [%s] (scene [%s])") when there is none.
  bool select(const char* name);

  // The scene's push and pop push and pop every camera; its release
  // releases and deletes them.
  void push();
  void pop();
  void release();
  // The animation phase's update of every camera; false when one failed.
  bool update(const TimeFrame& frame);

  // The saved form: u32 count, then each camera's own form. Loading
  // replaces the list with unnamed cameras that read theirs; one that
  // cannot be made ("Can't create camera %u of scene [%s] for loading") or
  // read fails the reader.
  void write(FieldWriter& w) const;
  void read(FieldReader& r);

 private:
  Scene& m_scene;
  const std::string& m_sceneName;
  std::function<bool()> m_scenePushed;
  std::vector<std::unique_ptr<SceneCameraObject>> m_list;
  int32_t m_current = -1;
};
