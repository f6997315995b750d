// Grid resources: a holder reads the whole grid with its header; every user
// takes the grid only from a loaded holder of a grid model.
#include "characters/path_grid_data_manager.h"

#include <gtest/gtest.h>

#include "characters/path_grid.h"
#include "characters/zelk_model_grid.h"
#include "core/memory_stream.h"
#include "geometry/model_files.h"
#include "geometry/zelk_model_sprite.h"
#include "render/resource_item.h"
#include "tests/characters/path_grid_fixtures.h"
#include "tests/support/test_support.h"
#include "world/scene_holders.h"

namespace {

class GridHolderTest : public ::testing::Test {
 protected:
  void SetUp() override { installGridModelMaker(); }
  void TearDown() override { setGridModelMaker(nullptr); }
};

TEST_F(GridHolderTest, TheHeaderStepReadsTheWholeGrid) {
  ZelkModelGrid model;
  buildGrid(layoutFromMap({"...", ".#."}, 0.5f), model.grid);
  MemoryStream file;
  ASSERT_GT(writeModelHeader(model, file), 0);
  model.release();
  file.seekTo(0);

  PathGridDataManager manager;
  auto* item = new ResourceItem<ZelkGridData>(kPathGridResourceKind, "grid_yard");
  ASSERT_TRUE(manager.insert(item));
  ASSERT_TRUE(item->holder.loadHeader(&file));
  PathGrid* grid = loadedPathGrid(item->holder);
  ASSERT_NE(nullptr, grid);
  EXPECT_EQ(6, grid->cellCount());
  EXPECT_TRUE(grid->cell(cellOf(*grid, 1, 1)).locked());
  // The data step has nothing to read; the grid stays.
  EXPECT_TRUE(item->holder.loadData());
  EXPECT_EQ(grid, loadedPathGrid(item->holder));
  LogCapture log;
  item->holder.release();
  EXPECT_TRUE(log.has("Release pathfind [grid_yard]"));
  // Released and without a file to read again: missing.
  EXPECT_EQ(nullptr, loadedPathGrid(item->holder));
}

TEST_F(GridHolderTest, AModelOfAnotherKindIsNoGrid) {
  ZelkModelSprite sprite;
  MemoryStream file;
  ASSERT_GT(writeModelHeader(sprite, file), 0);
  file.seekTo(0);
  ResourceHolder<ZelkGridData> holder(kPathGridResourceKind, "grid_sprite");
  ASSERT_TRUE(holder.loadHeader(&file));
  EXPECT_EQ(nullptr, loadedPathGrid(holder));
  holder.release();

  // A busy holder is not loaded again.
  ResourceHolder<ZelkGridData> busy(kPathGridResourceKind, "grid_busy");
  busy.flags |= ResourceHolderBase::kBusy;
  EXPECT_EQ(nullptr, loadedPathGrid(busy));
}

TEST_F(GridHolderTest, WithoutTheMakerKindTwoIsRefused) {
  setGridModelMaker(nullptr);
  LogCapture log;
  EXPECT_EQ(nullptr, createZelkModel(ZelkModelKind_Grid));
  installGridModelMaker();
  std::unique_ptr<ZelkModel> made(createZelkModel(ZelkModelKind_Grid));
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(2u, made->modelKind());
  EXPECT_NE(nullptr, pathGridOfModel(made.get()));
}

}  // namespace
