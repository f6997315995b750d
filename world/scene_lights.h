// The lights of a scene: their list, their making from the light resources
// of the render core, their lookups by exact name, their share of the
// scene's push, pop and release, and the collections of those that reach a
// model element or a position. It knows of the scene the lights' owner,
// the scene's name for the messages and whether the scene is pushed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "objects/object_handle.h"

class GameObject;
class Light;
class LightScene;
struct Matrix34;
class ModelElement;
struct Vector3;

class SceneLights {
 public:
  SceneLights(LightScene& scene, const std::string& sceneName, std::function<bool()> scenePushed);
  SceneLights(const SceneLights&) = delete;
  SceneLights& operator=(const SceneLights&) = delete;

  // A light of the resource named `instanceName`: placed at `placement`
  // when given, pushed with a pushed scene unless `forbidPush`. Null,
  // logged, when the name is taken or the light cannot be made.
  GameObject* create(const char* resource, const char* instanceName, const Matrix34* placement,
                     bool forbidPush);
  // An unnamed light for the saved-game loader, not pushed; null, logged
  // ("Can't create light [%s] for loading"), when it cannot be made.
  Light* createForLoading(const char* resource);
  // The light of exactly that instance name, or null.
  GameObject* find(const char* name) const;
  // Its handle, 0 when none ("Can't find game light with name [%s]" when
  // `report`).
  ObjectHandle findHandle(const char* name, bool report) const;
  // Takes the light out (the last entry takes its place), pops, releases
  // and deletes it; false, logged, when the list does not hold it.
  bool remove(GameObject* light);
  // The element's list becomes the shown and active lights whose volumes
  // reach the element's box.
  bool collectInRange(ModelElement& element, std::vector<ObjectHandle>& list) const;
  // The light budget: the pushed, allocated lights of that key (0 matches
  // none) whose volume holds the position, in list order; true once
  // `budget` are collected, false when the lights ran out first.
  bool collectInRange(std::vector<ObjectHandle>& out, const Vector3& position, uint32_t key,
                      size_t budget) const;

  // The scene's push pushes every light, pop and release undo it; false,
  // logged, when one refused.
  bool push();
  bool pop(bool flag);
  void release();

  // The list, which the scene's phases walk and its saved form writes and
  // reads.
  std::vector<ObjectHandle> list;

 private:
  LightScene& m_scene;
  const std::string& m_sceneName;
  std::function<bool()> m_scenePushed;
};
