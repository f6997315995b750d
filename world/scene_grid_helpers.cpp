// The scene's side of its path grid - the grid resource with its reload
// mark, the free-spot test of the walkers that keep a place beside others,
// and the removal of grid objects - and the NaN tests of vectors and
// transforms.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "core/log.h"
#include "world/scene.h"
#include "world/scene_grid_service.h"

namespace {

// Exponent bits all set and a non-zero mantissa; infinities are not NaN.
bool floatIsNaN(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
}

// The cell `steps` links away from `cell` along the link; 0 as soon as a
// link is missing or leads to a locked cell.
uint32_t follow(const SceneGridResource& grid, uint32_t cell, GridLink link, int steps) {
  for (int i = 0; i < steps && cell != 0; ++i) cell = grid.neighbour(cell, link);
  return cell;
}

}  // namespace

bool vector3HasNaN(const Vector3& v) {
  return floatIsNaN(v.x) || floatIsNaN(v.y) || floatIsNaN(v.z);
}

bool matrixHasNaN(const Matrix34& m) {
  return vector3HasNaN(m.axes.row[0]) || vector3HasNaN(m.axes.row[1]) ||
         vector3HasNaN(m.axes.row[2]) || vector3HasNaN(m.t);
}

SceneGridResource* Scene::gridResource() {
  SceneGridService* service = sceneGridService();
  if (!service) return nullptr;
  std::string name = "grid_" + m_name;
  if (name.size() > 127) name.resize(127);
  SceneGridResource* grid = service->gridResource(name.c_str());
  if (!grid) return nullptr;
  // After a saved game was loaded the grid is read again, with the lock
  // bits its file holds.
  if (flags & kReloadGrid) {
    flags &= ~kReloadGrid;
    if (grid->headerLoaded()) grid->releaseData();
  }
  return grid;
}

SceneGridResource* Scene::loadedGridResource() {
  SceneGridResource* grid = gridResource();
  if (!grid) return nullptr;
  if (!grid->headerLoaded() && (grid->busy() || !grid->loadHeader())) return nullptr;
  return grid->isGridModel() ? grid : nullptr;
}

bool Scene::gridHeightAt(Vector3& position) {
  SceneGridResource* grid = loadedGridResource();
  if (!grid) return false;
  const uint32_t cell =
      grid->findCellAt(Vector3(position.x, position.y + 0.5f, position.z));
  if (cell == 0) return false;

  // A block of 7 x 7 linked, unlocked cells must surround the cell: three
  // rows each way, and three cells each way along every one of those rows.
  uint32_t column[7] = {cell};
  for (int step = 1; step <= 3; ++step) {
    column[step] = follow(*grid, cell, GridLink::PreviousRow, step);
    column[3 + step] = follow(*grid, cell, GridLink::NextRow, step);
  }
  for (uint32_t rowCell : column) {
    if (rowCell == 0) return false;
    if (follow(*grid, rowCell, GridLink::Left, 3) == 0) return false;
    if (follow(*grid, rowCell, GridLink::Right, 3) == 0) return false;
  }
  Vector3 centre;
  if (!grid->cellPosition(cell, centre)) return false;
  position = centre;
  return true;
}

bool Scene::removeGrid(GameObject* grid) {
  auto it = m_grids.begin();
  while (it != m_grids.end() && !(grid && it->get() == grid)) ++it;
  if (it == m_grids.end()) {
    logError("Can't find grid object [%s] in scene [%s]", grid ? grid->instanceName() : "",
             m_name.c_str());
    return false;
  }
  *it = m_grids.back();
  m_grids.pop_back();
  SceneGridService* service = sceneGridService();
  const bool pushed = service ? service->isPushed(*grid) : !grid->isHidden();
  if (!grid->isHidden() && pushed) grid->pop(false);
  grid->release();
  if (service) {
    service->destroyGrid(grid);
  } else {
    delete grid;
  }
  return true;
}
