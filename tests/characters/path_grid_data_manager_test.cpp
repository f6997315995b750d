// Path grids: the cell under a point (the highest floor not above the point
// raised by 0.5, locked cells and a height limit as asked), the centre of a
// cell, and the grids by resource name as the models' service finds them.
#include "characters/path_grid_data_manager.h"

#include <gtest/gtest.h>

namespace {

PathGridCell cellAt(float x, float y, float z, bool locked = false) {
  PathGridCell cell;
  cell.centre = Vector3(x, y, z);
  cell.halfSize = 0.5f;
  cell.locked = locked;
  return cell;
}

// Two floors over (0, 0): heights 0 and 3 (the upper one locked), and one
// cell beside them at (1, 0).
PathGridData twoFloors() {
  PathGridData grid;
  grid.addCell(cellAt(0.0f, 0.0f, 0.0f));
  grid.addCell(cellAt(0.0f, 3.0f, 0.0f, true));
  grid.addCell(cellAt(1.0f, 0.2f, 0.0f));
  return grid;
}

struct CellCase {
  const char* name;
  Vector3 point;
  bool skipLocked;
  float heightLimit;
  int32_t cell;
};

void PrintTo(const CellCase& c, std::ostream* out) { *out << c.name; }

class PathGridCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(PathGridCellTest, FindsTheCellUnderThePoint) {
  const CellCase& c = GetParam();
  const PathGridData grid = twoFloors();
  EXPECT_EQ(c.cell, grid.findCellAt(c.point, c.skipLocked, c.heightLimit));
}

INSTANTIATE_TEST_SUITE_P(
    Cells, PathGridCellTest,
    ::testing::Values(CellCase{"ground", Vector3(0.1f, 1.0f, -0.2f), false, -1.0f, 1},
                      // The upper floor lies above y + 0.5 until y reaches 2.5.
                      CellCase{"belowUpper", Vector3(0.0f, 2.4f, 0.0f), false, -1.0f, 1},
                      CellCase{"upper", Vector3(0.0f, 2.5f, 0.0f), false, -1.0f, 2},
                      CellCase{"upperLocked", Vector3(0.0f, 4.0f, 0.0f), true, -1.0f, 1},
                      // A floor up to 0.5 above the point still counts.
                      CellCase{"slightlyBelow", Vector3(0.0f, -0.5f, 0.0f), false, -1.0f, 1},
                      CellCase{"tooFarBelow", Vector3(0.0f, -0.6f, 0.0f), false, -1.0f, 0},
                      CellCase{"beside", Vector3(1.2f, 0.5f, 0.3f), false, -1.0f, 3},
                      CellCase{"outside", Vector3(2.0f, 0.0f, 0.0f), false, -1.0f, 0},
                      CellCase{"withinLimit", Vector3(0.0f, 1.0f, 0.0f), false, 1.0f, 1},
                      CellCase{"beyondLimit", Vector3(0.0f, 1.5f, 0.0f), false, 1.0f, 0},
                      CellCase{"zeroLimit", Vector3(0.0f, 0.0f, 0.0f), false, 0.0f, 1}),
    [](const ::testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

TEST(PathGridDataTest, CellPositionsCountFromOne) {
  const PathGridData grid = twoFloors();
  EXPECT_EQ(3, grid.cellCount());
  Vector3 out(9.0f, 9.0f, 9.0f);
  ASSERT_TRUE(grid.cellPosition(3, out));
  EXPECT_FLOAT_EQ(1.0f, out.x);
  EXPECT_FLOAT_EQ(0.2f, out.y);
  for (int32_t bad : {0, 4, -1}) {
    Vector3 untouched(9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(grid.cellPosition(bad, untouched)) << bad;
    EXPECT_FLOAT_EQ(9.0f, untouched.y) << bad;
  }
  EXPECT_EQ(0, PathGridData().findCellAt(Vector3(), false, -1.0f));
}

TEST(PathGridDataManagerTest, GridsAreFoundByResourceNameThroughTheService) {
  PathGridDataManager manager;
  EXPECT_EQ(nullptr, manager.findGrid("grid_game"));
  PathGridData& grid = manager.addGrid("grid_game");
  grid.addCell(cellAt(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(&grid, &manager.addGrid("grid_game"));
  EXPECT_EQ(&grid, manager.findGrid("grid_game"));
  EXPECT_EQ(nullptr, manager.findGrid("grid_other"));
  EXPECT_EQ(nullptr, manager.findGrid(nullptr));
  // What models see: nothing until the service is connected.
  setPathGridService(nullptr);
  EXPECT_EQ(nullptr, findPathGrid("grid_game"));
  setPathGridService(&manager);
  EXPECT_EQ(&grid, findPathGrid("grid_game"));
  setPathGridService(nullptr);
  EXPECT_TRUE(manager.removeGrid("grid_game"));
  EXPECT_FALSE(manager.removeGrid("grid_game"));
  EXPECT_EQ(nullptr, manager.findGrid("grid_game"));
}

}  // namespace
