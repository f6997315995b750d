// Navigation's side of the scene's and the models' grid services: grid
// objects made from the scene's grid resource (or, for a saved game, from
// the resource it names), the obstacle locks, the aim point's cell, and the
// grids by resource name. The application connects one instance.
#pragma once

#include "objects/path_grid_service.h"
#include "world/scene_grid_service.h"

class PathGridDataManager;

class NavigationGridService : public SceneGridService, public PathGridService {
 public:
  // Where the path-grid data manager is found at each call (the
  // application makes and deletes its manager while the service stays).
  using ManagerSource = PathGridDataManager* (*)();

  explicit NavigationGridService(ManagerSource source) : m_source(source) {}
  explicit NavigationGridService(PathGridDataManager* manager) : m_manager(manager) {}

  // SceneGridService.
  GameObject* createGrid(Scene& scene, const char* name) override;
  GameObject* createGridForLoading(Scene& scene, const char* resourceName) override;
  bool updateObstacleCells(Scene& scene, const std::vector<int32_t>& unlock,
                           const std::vector<int32_t>& lock) override;
  SceneGridResource* gridResource(const char* name) override;
  bool isPushed(const GameObject& grid) const override;
  bool cellCentreUnder(GameObject& grid, const Vector3& from, const Vector3& point,
                       Vector3& centre) override;

  // PathGridService: the resource when it holds a loaded grid.
  PathGridCells* findGrid(const char* resourceName) override;

 private:
  PathGridDataManager* manager() const;

  ManagerSource m_source = nullptr;
  PathGridDataManager* m_manager = nullptr;
};
