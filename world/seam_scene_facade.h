// The game-world facade over the seam scene: the object lists answer from
// the current seam scene, and its models, sprites, lights and particles are
// handed to scripts; everything else (sky, weather, waypoints, links)
// answers as without a scene, since the seam scene has none of it.
#pragma once

#include "world/no_scene_facade.h"

class SeamSceneFacade : public NoSceneFacade {
 public:
  int countObjectsOfType(int type) const override;
  std::string objectNameAt(int type, int index) const override;
  int findObjectIndex(int type, const char* name) const override;
  // The seam scene's sprites, lights, particles and models.
  bool pushSceneObject(lua_State* state, SceneObjectKind kind, const char* name) override;
};
