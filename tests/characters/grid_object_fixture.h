// Grid resources for the grid object tests: a ".grid" file made from a
// plain layout, read by a resource's holder as the engine reads it, and the
// grid settings put back after every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "characters/grid_object.h"
#include "characters/grid_path_settings.h"
#include "characters/grid_resource.h"
#include "characters/path_grid.h"
#include "characters/path_grid_builder.h"
#include "characters/zelk_model_grid.h"
#include "core/field_io.h"
#include "core/memory_stream.h"
#include "geometry/zelk_model.h"

namespace grid_fixture {

// Rows of `columns` cells at height 0 from column 0, `rowCount` rows from
// row number 0.
inline PathGridLayout field(int32_t rowCount, int32_t columns, float cellSize) {
  PathGridLayout layout;
  layout.cellSize = cellSize;
  layout.heightBase = -1.0f;
  layout.heightRange = 8.0f;
  layout.rows.resize(size_t(rowCount));
  for (auto& row : layout.rows) {
    for (int32_t c = 0; c < columns; ++c) row.push_back({int16_t(c), 0.0f, false});
  }
  return layout;
}

// The ".grid" file of a layout: the model header of a grid model, then the
// grid body.
inline std::string gridFile(const PathGridLayout& layout) {
  PathGrid grid;
  std::string error;
  EXPECT_TRUE(buildPathGrid(layout, grid, error)) << error;
  MemoryStream stream;
  FieldWriter w(stream);
  w.u32(0xFA840097u).u32(2).u32(0);
  for (int i = 0; i < 12; ++i) w.f32(0.0f);
  w.add(grid.write(stream));
  EXPECT_TRUE(bool(w));
  return std::string(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
}

// A grid resource whose holder has read the layout's file.
inline std::unique_ptr<GridResource> loadedResource(const char* name,
                                                    const PathGridLayout& layout) {
  auto resource = std::make_unique<GridResource>(name);
  MemoryStream stream;
  const std::string bytes = gridFile(layout);
  stream.write(bytes.data(), int32_t(bytes.size()));
  stream.seekTo(0);
  EXPECT_TRUE(resource->holder.loadHeader(&stream));
  return resource;
}

// Grid models made for kind 2, and the pathfind settings at their code
// defaults, for the test's length.
class GridTest : public ::testing::Test {
 protected:
  GridTest() {
    installGridModelMaker();
    resetSettings();
  }
  ~GridTest() override {
    resetSettings();
    setGridModelMaker(nullptr);
  }
  static void resetSettings() {
    pathfindSettings() = PathfindSettings();
    rebuildPathWeights(pathfindSettings());
  }
  PathGrid& gridOf(GridResource& resource) {
    PathGrid* grid = resource.gridData();
    EXPECT_NE(nullptr, grid);
    return *grid;
  }
};

}  // namespace grid_fixture
