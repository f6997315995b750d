// What a scene asks of navigation for its grids: the scene's grid resource
// (the path grid named "grid_" and the scene name) with the cell queries of
// the free-spot test, and the grid objects made of it. Navigation implements
// the service and the application connects it; until then there is no grid
// resource and no grid is made.
#pragma once

#include <cstdint>
#include <vector>

#include "core/vector3.h"
#include "objects/game_object.h"

class Scene;

// The four links of a grid cell.
enum class GridLink { PreviousRow, NextRow, Left, Right };

// A scene's grid resource as the scene sees it: its holder's state and the
// cell queries of the loaded grid. Cell ids are the grid's (0: none).
class SceneGridResource {
 public:
  virtual ~SceneGridResource() = default;
  virtual const char* name() const = 0;
  // The whole grid arrives with the holder's header.
  virtual bool headerLoaded() const = 0;
  // The file is missing or the holder is busy.
  virtual bool busy() const = 0;
  virtual bool loadHeader() = 0;
  // Drops the loaded grid, so that its next use reads it again.
  virtual void releaseData() = 0;
  // The loaded model is a grid model (model kind 2).
  virtual bool isGridModel() const = 0;
  // The unlocked cell under the point (no height limit), or 0.
  virtual uint32_t findCellAt(const Vector3& point) const = 0;
  // The linked cell, or 0 when there is none or it is locked.
  virtual uint32_t neighbour(uint32_t cell, GridLink link) const = 0;
  // The cell's centre; false for an id the grid lacks.
  virtual bool cellPosition(uint32_t cell, Vector3& out) const = 0;
};

class SceneGridService {
 public:
  virtual ~SceneGridService() = default;
  // A new grid object of that name for the scene, or null.
  virtual GameObject* createGrid(Scene& scene, const char* name) = 0;
  // A new unnamed grid object of the resource of that name for the scene,
  // as a saved game re-creates it (its record restores the name), or null.
  virtual GameObject* createGridForLoading(Scene& scene, const char* resourceName) {
    return createGrid(scene, resourceName);
  }
  // Deletes a grid object the scene took out of its list.
  virtual void destroyGrid(GameObject* grid) { delete grid; }
  // Whether the grid object is in its resource's instance list, so that
  // removing it pops it. A walker's grid shows its path without ever being
  // pushed; popping such a grid would only report a fault.
  virtual bool isPushed(const GameObject& grid) const { return !grid.isHidden(); }
  // The obstacle update on the scene's path grid: false when the scene's
  // grid resource is not a loaded grid; else the cells of `unlock` are
  // unlocked and those of `lock` locked.
  virtual bool updateObstacleCells(Scene&, const std::vector<int32_t>& unlock,
                                   const std::vector<int32_t>& lock) {
    (void)unlock, (void)lock;
    return false;
  }
  // The grid resource of that name in the path-grid data manager: found,
  // or made (a missing file reported) and entered. Null when none is made.
  virtual SceneGridResource* gridResource(const char* name) {
    (void)name;
    return nullptr;
  }
  // The grid object's cell under `point`, searched from `from` (a point
  // below the cell takes the height of `from`), and its centre; false when
  // there is none.
  virtual bool cellCentreUnder(GameObject& grid, const Vector3& from, const Vector3& point,
                               Vector3& centre) {
    (void)grid, (void)from, (void)point, (void)centre;
    return false;
  }
};

// Null disconnects.
void setSceneGridService(SceneGridService* service);
// The connected service, or null.
SceneGridService* sceneGridService();
// The connected service's grid, or null while none is connected.
GameObject* createSceneGridObject(Scene& scene, const char* name);
// The connected service's obstacle update; false while none is connected.
bool updateSceneObstacleCells(Scene& scene, const std::vector<int32_t>& unlock,
                              const std::vector<int32_t>& lock);
