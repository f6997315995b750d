// The game-world facade over the scene: the object lists answer from
// the current scene, and its models, sprites, lights and particles are
// handed to scripts; everything else (sky, weather, waypoints, links)
// answers as without a scene, since the scene has none of it.
#pragma once

#include "world/no_scene_facade.h"

class SceneFacade : public NoSceneFacade {
 public:
  int countObjectsOfType(int type) const override;
  std::string objectNameAt(int type, int index) const override;
  int findObjectIndex(int type, const char* name) const override;
  // The scene's sprites, lights, particles and models.
  bool pushSceneObject(lua_State* state, SceneObjectKind kind, const char* name) override;
};
