// Path grids: the walkable cells of a scene, each a square around its centre
// at the height of its floor, and the data manager that holds the grids by
// resource name ("grid_" and the scene name) for the models' grid tests.
// No grid file is read yet: grids are built and entered by their makers.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "objects/path_grid_service.h"

struct PathGridCell {
  Vector3 centre;          // the floor height is centre.y
  float halfSize = 0.5f;   // half the side of the square, in x and z
  bool locked = false;
};

class PathGridData : public PathGrid {
 public:
  // The new cell's id (counted from 1).
  int32_t addCell(const PathGridCell& cell);
  int32_t cellCount() const { return int32_t(m_cells.size()); }

  int32_t findCellAt(const Vector3& point, bool skipLocked, float heightLimit) const override;
  bool cellPosition(int32_t cell, Vector3& out) const override;

 private:
  std::vector<PathGridCell> m_cells;
};

class PathGridDataManager : public PathGridService {
 public:
  // The grid of that name, made empty when it is new.
  PathGridData& addGrid(const std::string& name);
  bool removeGrid(const std::string& name);

  PathGrid* findGrid(const char* resourceName) override;

 private:
  std::map<std::string, std::unique_ptr<PathGridData>> m_grids;
};

extern PathGridDataManager* g_pathGrids;
