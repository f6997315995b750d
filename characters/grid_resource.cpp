// Grid resources: the grid data behind the holder, the creation of grid
// objects and their instance list.
#include "characters/grid_resource.h"

#include <algorithm>

#include "characters/grid_object.h"
#include "characters/path_grid.h"
#include "render/resource_referrers.h"
#include "world/scene_holders.h"

// Serves one path grid in three roles: as an item of the data manager, as the scene's grid and as
// the models' cell lookup. Grid objects made here are recorded in m_made, apart from the referrers
// list, which holds the pushed ones. gridData may load the header, while the const queries answer
// 0, null or false until a header is loaded.
GridResource::GridResource(const char* name)
    : PathGridDataManager::Item(kPathGridResourceKind, name) {}

GridResource::~GridResource() {
  // The item's own end reports the grids still listed.
  for (int32_t i = 0; i < referrers.count(); ++i) {
    // The list entry itself stays for the base destructor to report; just the grid's own mark is
    // cleared.
    if (Grid* grid = instance(i)) grid->flags &= ~Grid::kPushed;
  }
  // Also reaches grids that were made but not pushed. detachResource must not erase from m_made,
  // as forget does, because that would invalidate this loop.
  for (Grid* grid : m_made) grid->detachResource();
}

Grid* GridResource::instance(int32_t i) const {
  if (i < 0 || i >= referrers.count()) return nullptr;
  // The cast is unchecked, so it relies on referrers holding nothing but Grid objects.
  return static_cast<Grid*>(referrers[i]);
}

PathGrid* GridResource::gridData() { return loadedPathGrid(holder); }

// The queries below serve callers that loaded the grid first; they only
// look at what is loaded.
namespace {

const PathGrid* loadedGrid(const ResourceHolder<ZelkGridData>& holder) {
  // The header test comes first because loadedPathGrid may load the header itself, which a const
  // query must not trigger.
  return holder.headerLoaded() ? loadedPathGrid(const_cast<ResourceHolder<ZelkGridData>&>(holder))
                               : nullptr;
}

}  // namespace

bool GridResource::isGridModel() const { return loadedGrid(holder) != nullptr; }

uint32_t GridResource::findCellAt(const Vector3& point) const {
  const PathGrid* grid = loadedGrid(holder);
  // Cell 0 means no cell. Locked cells are skipped, and the height limit of 0 means none.
  return grid ? grid->findCellAt(point, true, 0.0f) : 0;
}

uint32_t GridResource::neighbour(uint32_t cell, GridLink link) const {
  const PathGrid* grid = loadedGrid(holder);
  if (!grid) return 0;
  switch (link) {
    case GridLink::PreviousRow:
      return grid->neighbourPrevRow(cell);
    case GridLink::NextRow:
      return grid->neighbourNextRow(cell);
    case GridLink::Left:
      return grid->neighbourLeft(cell);
    case GridLink::Right:
      return grid->neighbourRight(cell);
  }
  return 0;
}

bool GridResource::cellPosition(uint32_t cell, Vector3& out) const {
  const PathGrid* grid = loadedGrid(holder);
  return grid && grid->cellPosition(cell, out);
}

int32_t GridResource::findCellAt(const Vector3& point, bool skipLocked, float heightLimit) const {
  // The models' "no limit" is negative, the grid's 0.
  const PathGrid* grid = loadedGrid(holder);
  if (!grid) return 0;
  // A limit of -1 is passed on as 0, while 2.5 goes through unchanged.
  return int32_t(grid->findCellAt(point, skipLocked, heightLimit < 0.0f ? 0.0f : heightLimit));
}

bool GridResource::cellPosition(int32_t cell, Vector3& out) const {
  return cellPosition(uint32_t(cell), out);
}

Grid* GridResource::createGrid(Scene* scene, const char* name, bool noName) {
  if (holder.isBusy()) return nullptr;
  Grid* grid = new Grid(*this, scene, noName ? nullptr : name);
  // The resource records the grid without owning it. A grid that ends first must be taken out
  // through forget, or the destructor would call a dead object.
  m_made.push_back(grid);
  return grid;
}

void GridResource::forget(Grid& grid) {
  // A grid that is not recorded leaves the vector unchanged.
  m_made.erase(std::remove(m_made.begin(), m_made.end(), &grid), m_made.end());
}

bool GridResource::pushInstance(Grid& grid) {
  const ReferrerList list(referrers, holder, ReferrerWording::kRepository);
  return list.push(grid, grid.flags, Grid::kPushed);
}

bool GridResource::popInstance(Grid& grid) {
  const ReferrerList list(referrers, holder, ReferrerWording::kRepository);
  return list.pop(grid, grid.flags, Grid::kPushed);
}

GridResource* requestGridResource(PathGridDataManager& manager, const char* name) {
  return requestSceneContentResource<GridResource>(manager, kPathGridResourceKind, name);
}
