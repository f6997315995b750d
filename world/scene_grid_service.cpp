// The scene's connection to navigation's grid objects.
#include "world/scene_grid_service.h"

namespace {

// Not owned: nothing here deletes the service, so disconnect it with null before destroying it.
SceneGridService* g_gridService = nullptr;

}  // namespace

void setSceneGridService(SceneGridService* service) { g_gridService = service; }

SceneGridService* sceneGridService() { return g_gridService; }

GameObject* createSceneGridObject(Scene& scene, const char* name) {
  return g_gridService ? g_gridService->createGrid(scene, name) : nullptr;
}

bool updateSceneObstacleCells(Scene& scene, const std::vector<int32_t>& unlock,
                              const std::vector<int32_t>& lock) {
  // False stands for no service as well as a failed update; on false SceneGrids::updateObstacles
  // keeps its locked cells.
  return g_gridService && g_gridService->updateObstacleCells(scene, unlock, lock);
}
