// The item of one ".grid" resource in the path-grid data manager: its holder
// with the grid model, the grid objects made from it, and the list of those
// that are pushed (the instance list).
#pragma once

#include <cstdint>
#include <vector>

#include "characters/path_grid_data_manager.h"
#include "objects/path_grid_service.h"
#include "world/scene_grid_service.h"

class Grid;
class PathGrid;
class Scene;

// It is also the grid as the scene (free spots, obstacle cells) and the
// models (their grid test) see it.
class GridResource : public PathGridDataManager::Item,
                     public SceneGridResource,
                     public PathGridCells {
 public:
  explicit GridResource(const char* name);
  // Grids still pushed lose their pushed bit, and every grid made from
  // this resource forgets it, so none refers to a resource that is gone.
  ~GridResource() override;

  // The loaded grid (its header loaded now when the holder is not busy), or
  // null when the file is missing or holds no grid model.
  PathGrid* gridData();

  // SceneGridResource.
  const char* name() const override { return holder.name(); }
  bool headerLoaded() const override { return holder.headerLoaded(); }
  bool busy() const override { return holder.isBusy(); }
  bool loadHeader() override { return holder.loadHeader(); }
  void releaseData() override { holder.release(); }
  bool isGridModel() const override;
  uint32_t findCellAt(const Vector3& point) const override;
  uint32_t neighbour(uint32_t cell, GridLink link) const override;
  bool cellPosition(uint32_t cell, Vector3& out) const override;

  // PathGridCells.
  int32_t findCellAt(const Vector3& point, bool skipLocked, float heightLimit) const override;
  bool cellPosition(int32_t cell, Vector3& out) const override;

  // A new grid object of this resource in the scene; null while the holder
  // is unavailable. With `noName` (the saved-game loader) it stays unnamed.
  Grid* createGrid(Scene* scene, const char* name, bool noName);

  // The instance list ("pathfind" / "grid" messages).
  bool pushInstance(Grid& grid);
  bool popInstance(Grid& grid);
  int32_t instanceCount() const { return referrers.count(); }
  Grid* instance(int32_t i) const;

 private:
  friend class Grid;
  void forget(Grid& grid);

  std::vector<Grid*> m_made;
};

// The grid resource of that name in the manager: found, or made (a missing
// file reported and the holder marked busy) and entered at its sorted place.
// Null when the name is taken by an item of another kind.
GridResource* requestGridResource(PathGridDataManager& manager, const char* name);
