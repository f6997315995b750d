// What a scene asks of navigation for its grids: the scene's grid resource
// makes a grid object of a name. Navigation implements the service and the
// application connects it; until then no grid is made.
#pragma once

#include <cstdint>
#include <vector>

class GameObject;
class Scene;

class SceneGridService {
 public:
  virtual ~SceneGridService() = default;
  // A new grid object of that name for the scene, or null.
  virtual GameObject* createGrid(Scene& scene, const char* name) = 0;
  // The obstacle update on the scene's path grid: false when the scene's
  // grid resource is not a loaded grid; else the cells of `unlock` are
  // unlocked and those of `lock` locked.
  virtual bool updateObstacleCells(Scene&, const std::vector<int32_t>& unlock,
                                   const std::vector<int32_t>& lock) {
    (void)unlock, (void)lock;
    return false;
  }
};

// Null disconnects.
void setSceneGridService(SceneGridService* service);
// The connected service's grid, or null while none is connected.
GameObject* createSceneGridObject(Scene& scene, const char* name);
// The connected service's obstacle update; false while none is connected.
bool updateSceneObstacleCells(Scene& scene, const std::vector<int32_t>& unlock,
                              const std::vector<int32_t>& lock);
