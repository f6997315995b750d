// The scene's connection to navigation's grid objects.
#include "world/scene_grid_service.h"

namespace {

SceneGridService* g_gridService = nullptr;

}  // namespace

void setSceneGridService(SceneGridService* service) { g_gridService = service; }

GameObject* createSceneGridObject(Scene& scene, const char* name) {
  return g_gridService ? g_gridService->createGrid(scene, name) : nullptr;
}
