// The path-grid data manager: the grid resources of the scenes ("grid_" and
// the scene name), each a ".grid" file read whole with its model header as a
// grid model. Its items are the grid resources (characters/grid_resource.h).
#pragma once

#include <cstdint>

#include "render/resource_item.h"
#include "render/resource_manager.h"
#include "render/resource_object.h"

class PathGrid;
class ZelkModel;

// The resource object of a grid holder: the model its header file holds
// (owned).
class ZelkGridData : public ResourceObject {
 public:
  explicit ZelkGridData(ZelkModel* model);
  ~ZelkGridData() override;
  ZelkGridData(const ZelkGridData&) = delete;
  ZelkGridData& operator=(const ZelkGridData&) = delete;

  // Reads the model header (any kind); the bytes read or a negative error.
  static int32_t readHeader(const char* name, DataStream& stream,
                            ResourceHolder<ZelkGridData>& holder);

  ZelkModel* model() const { return m_model; }
  // The grid of a kind-2 model, else null.
  PathGrid* grid() const;

  void freeData() override;
  bool allocate(const char* name) override;
  void releaseAllocation(int flag) override;
  int32_t readData(DataStream& stream, const char* name) override;
  void prepareDelete(const char* name) override;

 private:
  ZelkModel* m_model;
};

class PathGridDataManager : public ZelkResourceManager<ZelkGridData> {};

// The grid of a holder, as every user checks it: the header is there, or the
// holder is not busy and loading the header succeeds now; the model is a
// grid model. Null otherwise (the grid is missing).
PathGrid* loadedPathGrid(ResourceHolder<ZelkGridData>& holder);

extern PathGridDataManager* g_pathGrids;
