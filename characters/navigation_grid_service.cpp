// The grid services that navigation gives the scene and the models.
#include "characters/navigation_grid_service.h"

#include "characters/grid_object.h"
#include "characters/grid_resource.h"
#include "characters/path_grid.h"
#include "world/scene.h"

namespace {

// Connects the scene and the models to grid resources: a request takes the scene's own resource or
// looks one up by name in the manager, then passes the work to that resource or its PathGrid. A
// missing manager, resource or grid becomes a null or false answer. This helper converts the
// scene's signed cell numbers to the unsigned ones the grid takes.
std::vector<uint32_t> cellIds(const std::vector<int32_t>& cells) {
  return std::vector<uint32_t>(cells.begin(), cells.end());
}

}  // namespace

PathGridDataManager* NavigationGridService::manager() const {
  // A source function takes precedence, and its null is returned as it is, without falling back on
  // m_manager.
  return m_source ? m_source() : m_manager;
}

GameObject* NavigationGridService::createGrid(Scene& scene, const char* name) {
  auto* resource = dynamic_cast<GridResource*>(scene.grids().resource());
  return resource ? resource->createGrid(&scene, name, false) : nullptr;
}

GameObject* NavigationGridService::createGridForLoading(Scene& scene, const char* resourceName) {
  PathGridDataManager* grids = manager();
  GridResource* resource = grids ? requestGridResource(*grids, resourceName) : nullptr;
  // The grid's own record brings its name back.
  return resource ? resource->createGrid(&scene, nullptr, true) : nullptr;
}

bool NavigationGridService::isPushed(const GameObject& grid) const {
  const auto* walkerGrid = dynamic_cast<const Grid*>(&grid);
  // Objects of another class have no pushed bit, so being visible counts as pushed for them.
  return walkerGrid ? (walkerGrid->flags & Grid::kPushed) != 0 : !grid.isHidden();
}

bool NavigationGridService::updateObstacleCells(Scene& scene, const std::vector<int32_t>& unlock,
                                                const std::vector<int32_t>& lock) {
  auto* resource = dynamic_cast<GridResource*>(scene.grids().loadedResource());
  PathGrid* grid = resource ? resource->gridData() : nullptr;
  if (!grid) return false;
  // Unlocking comes first so that a cell in both lists ends up locked: with unlock {5, 6} and lock
  // {6}, cell 6 stays locked.
  grid->setCellsLocked(cellIds(unlock), false);
  grid->setCellsLocked(cellIds(lock), true);
  return true;
}

SceneGridResource* NavigationGridService::gridResource(const char* name) {
  PathGridDataManager* grids = manager();
  return grids ? requestGridResource(*grids, name) : nullptr;
}

bool NavigationGridService::cellCentreUnder(GameObject& object, const Vector3& from,
                                            const Vector3& point, Vector3& centre) {
  if (object.objectType() != GameObjectType_GRID) return false;
  Grid& grid = static_cast<Grid&>(object);
  const uint32_t cell = grid.findCellUnder(from, point);
  // Cell 0 means nothing was found, and the centre is then not written.
  return cell != 0 && grid.cellPosition(cell, centre);
}

PathGridCells* NavigationGridService::findGrid(const char* resourceName) {
  PathGridDataManager* grids = manager();
  GridResource* resource = grids ? requestGridResource(*grids, resourceName) : nullptr;
  // gridData may load the header at this point, so a resource without a grid model is turned into
  // null before a model can use it.
  return resource && resource->gridData() ? resource : nullptr;
}
