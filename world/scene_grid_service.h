// What a scene asks of navigation for its grids: the scene's grid resource
// makes a grid object of a name. Navigation implements the service and the
// application connects it; until then no grid is made.
#pragma once

class GameObject;
class Scene;

class SceneGridService {
 public:
  virtual ~SceneGridService() = default;
  // A new grid object of that name for the scene, or null.
  virtual GameObject* createGrid(Scene& scene, const char* name) = 0;
};

// Null disconnects.
void setSceneGridService(SceneGridService* service);
// The connected service's grid, or null while none is connected.
GameObject* createSceneGridObject(Scene& scene, const char* name);
