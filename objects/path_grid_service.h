// The path grids of scenes as models see them: a scene's grid by resource
// name, the cell under a world point and the centre of a cell. Navigation
// implements the service and the application connects it; until then no
// scene has a grid.
#pragma once

#include <cstdint>

#include "core/vector3.h"

class PathGridCells {
 public:
  virtual ~PathGridCells() = default;

  // The cell under a world point: of the cells that hold the point's x and
  // z, the highest whose height is below y + 0.5; `skipLocked` passes over
  // locked cells, and a height limit above 0 also passes over cells farther
  // from y + 0.5 than the limit. 0 means none.
  virtual int32_t findCellAt(const Vector3& point, bool skipLocked, float heightLimit) const = 0;
  // The centre of a cell with its height; false for an id the grid lacks.
  virtual bool cellPosition(int32_t cell, Vector3& out) const = 0;
};

class PathGridService {
 public:
  virtual ~PathGridService() = default;

  // The grid of that resource name ("grid_" and the scene name), loaded
  // when needed; null when the resource is missing or holds no grid.
  virtual PathGridCells* findGrid(const char* resourceName) = 0;
};

// Null disconnects.
void setPathGridService(PathGridService* service);
PathGridService* pathGridService();
// The connected service's grid, or null while none is connected.
PathGridCells* findPathGrid(const char* resourceName);
