// The scene's grid objects, its path grid and the free-spot test over it,
// and the obstacle cells locked on it.
#include "world/scene_grids.h"

#include <algorithm>

#include "core/game_time.h"
#include "core/log.h"
#include "objects/game_object.h"
#include "objects/named_objects.h"
#include "world/scene_grid_service.h"
#include "world/scene_settings.h"

namespace {

// The cell `steps` links away from `cell` along the link; 0 as soon as a
// link is missing or leads to a locked cell.
uint32_t follow(const SceneGridResource& grid, uint32_t cell, GridLink link, int steps) {
  for (int i = 0; i < steps && cell != 0; ++i) cell = grid.neighbour(cell, link);
  return cell;
}

}  // namespace

SceneGrids::SceneGrids(Scene& scene, const std::string& sceneName, uint32_t& sceneFlags)
    : m_scene(scene), m_sceneName(sceneName), m_sceneFlags(sceneFlags) {}

GameObject* SceneGrids::find(const char* name) const { return findNamedObject(list, name); }

GameObject* SceneGrids::find(const char* name, int32_t& index) const {
  return findNamedObject(list, name, index);
}

GameObject* SceneGrids::create(const char* name) {
  const char* text = name ? name : "";
  if (find(text)) {
    logError("Grid with name [%s] already exist in scene [%s]", text, m_sceneName.c_str());
    return nullptr;
  }
  GameObject* grid = createSceneGridObject(m_scene, text);
  if (!grid) {
    logError("Cannot create grid instance [%s] in scene [%s]", text, m_sceneName.c_str());
    return nullptr;
  }
  list.push_back(ObjectHandle(grid));
  return grid;
}

bool SceneGrids::remove(GameObject* grid) {
  auto it = list.begin();
  while (it != list.end() && !(grid && it->get() == grid)) ++it;
  if (it == list.end()) {
    logError("Can't find grid object [%s] in scene [%s]", grid ? grid->instanceName() : "",
             m_sceneName.c_str());
    return false;
  }
  *it = list.back();
  list.pop_back();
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

SceneGridResource* SceneGrids::resource() {
  SceneGridService* service = sceneGridService();
  if (!service) return nullptr;
  std::string name = "grid_" + m_sceneName;
  if (name.size() > 127) name.resize(127);
  SceneGridResource* grid = service->gridResource(name.c_str());
  if (!grid) return nullptr;
  if (m_sceneFlags & kReloadGrid) {
    m_sceneFlags &= ~kReloadGrid;
    if (grid->headerLoaded()) grid->releaseData();
  }
  return grid;
}

SceneGridResource* SceneGrids::loadedResource() {
  SceneGridResource* grid = resource();
  if (!grid) return nullptr;
  if (!grid->headerLoaded() && (grid->busy() || !grid->loadHeader())) return nullptr;
  return grid->isGridModel() ? grid : nullptr;
}

bool SceneGrids::heightAt(Vector3& position) {
  SceneGridResource* grid = loadedResource();
  if (!grid) return false;
  const uint32_t cell = grid->findCellAt(Vector3(position.x, position.y + 0.5f, position.z));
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

void SceneGrids::updateObstacles(const TimeFrame& frame) {
  const double now = frame.game().total;
  if (m_lastUpdate < 0.0) m_lastUpdate = now;
  if (now - m_lastUpdate < double(sceneSettings().gridUpdatePeriod)) return;
  m_lastUpdate = now;
  // Only a scene whose grid header is at hand (or loads now) and which is
  // a grid updates its obstacles.
  if (!loadedResource()) return;
  // Nothing fills the new set yet, so the update only ever unlocks.
  m_newCells.clear();
  std::vector<int32_t> unlock;
  for (int32_t cell : m_lockedCells) {
    if (std::find(m_newCells.begin(), m_newCells.end(), cell) == m_newCells.end()) {
      unlock.push_back(cell);
    }
  }
  if (!updateSceneObstacleCells(m_scene, unlock, m_newCells)) return;
  m_lockedCells = m_newCells;
}
