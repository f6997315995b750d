// The cell search of a path grid and the grids by name.
#include "characters/path_grid_data_manager.h"

#include <cmath>

int32_t PathGridData::addCell(const PathGridCell& cell) {
  m_cells.push_back(cell);
  return int32_t(m_cells.size());
}

int32_t PathGridData::findCellAt(const Vector3& point, bool skipLocked, float heightLimit) const {
  const float ceiling = point.y + 0.5f;
  int32_t best = 0;
  float bestHeight = 0.0f;
  for (size_t i = 0; i < m_cells.size(); ++i) {
    const PathGridCell& cell = m_cells[i];
    if (skipLocked && cell.locked) continue;
    if (std::fabs(point.x - cell.centre.x) > cell.halfSize ||
        std::fabs(point.z - cell.centre.z) > cell.halfSize) {
      continue;
    }
    const float height = cell.centre.y;
    if (height > ceiling) continue;
    if (heightLimit >= 0.0f && point.y - height > heightLimit) continue;
    if (best == 0 || height > bestHeight) {
      best = int32_t(i + 1);
      bestHeight = height;
    }
  }
  return best;
}

bool PathGridData::cellPosition(int32_t cell, Vector3& out) const {
  if (cell < 1 || cell > int32_t(m_cells.size())) return false;
  out = m_cells[size_t(cell - 1)].centre;
  return true;
}

PathGridData& PathGridDataManager::addGrid(const std::string& name) {
  std::unique_ptr<PathGridData>& grid = m_grids[name];
  if (!grid) grid = std::make_unique<PathGridData>();
  return *grid;
}

bool PathGridDataManager::removeGrid(const std::string& name) { return m_grids.erase(name) > 0; }

PathGrid* PathGridDataManager::findGrid(const char* resourceName) {
  if (!resourceName) return nullptr;
  const auto at = m_grids.find(resourceName);
  return at == m_grids.end() ? nullptr : at->second.get();
}
