// The path grid: the ".grid" file from its field table (read, written back
// byte for byte, refused when it cannot be held), the cell numbers and the
// cell under a point, the neighbour queries and locks, and the nearest free
// cell.
#include "characters/path_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "characters/zelk_model_grid.h"
#include "core/debug_switches.h"
#include "core/memory_stream.h"
#include "geometry/model_files.h"
#include "tests/characters/path_grid_fixtures.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// The model header, then the body; the second row has no cells.
std::string twoRowFile() {
  return hex("97 00 84 fa  02 00 00 00  07 00 00 00") +
         // bounds: twelve floats, the last 1.0
         hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
             "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3f") +
         hex("fd ff") +        // first row -3
         hex("00 00 00 c0") +  // height base -2.0
         hex("00 00 80 40") +  // height range 4.0
         hex("00 00 00 3f") +  // cell size 0.5
         hex("02 00 00 00") +  // two rows
         hex("02 00 00 00") +  // row 0: two cells
         // column 5, height 1 locked, no links, right neighbour 1 on, reserved ab
         hex("05 00 01 80 ff ff ff ff 01 ab") +
         // column 6, height 0x7fff, no links, left neighbour 1 back, reserved cd
         hex("06 00 ff 7f ff ff ff ff 10 cd") +
         hex("00 00 00 00") +              // row 1: no cells
         hex("11 00 22 00 33 80");         // the three kept values
}

class PathGridFileTest : public ::testing::Test {
 protected:
  void SetUp() override { installGridModelMaker(); }
  void TearDown() override { setGridModelMaker(nullptr); }

  // Reads a whole ".grid"; null on failure.
  std::unique_ptr<ZelkModel> readGridFile(const std::string& bytes, int32_t* result = nullptr) {
    MemoryStream s;
    fillStream(s, bytes);
    ZelkModel* model = nullptr;
    const int32_t read = readModelHeader("grid_test", s, model);
    if (result) *result = read;
    return std::unique_ptr<ZelkModel>(model);
  }
};

TEST_F(PathGridFileTest, ReadsTheFieldTableAndWritesItBackByteForByte) {
  const std::string bytes = twoRowFile();
  int32_t result = 0;
  std::unique_ptr<ZelkModel> model = readGridFile(bytes, &result);
  ASSERT_NE(nullptr, model);
  EXPECT_EQ(int32_t(bytes.size()), result);
  EXPECT_EQ(2u, model->modelKind());
  EXPECT_EQ(7u, model->headerWord);
  PathGrid* grid = pathGridOfModel(model.get());
  ASSERT_NE(nullptr, grid);
  EXPECT_EQ(-3, grid->firstRow);
  EXPECT_FLOAT_EQ(0.5f, grid->cellSize);
  ASSERT_EQ(2, grid->rowCount());
  EXPECT_EQ(2, grid->cellCount());
  EXPECT_TRUE(grid->rows[1].cells.empty());
  EXPECT_EQ(PathGrid::kSearchLimitAfterRead, grid->searchLimit);
  const PathGridCell& first = grid->cell(pathCellId(0, 0));
  EXPECT_EQ(5, first.column);
  EXPECT_TRUE(first.locked());
  EXPECT_EQ(0xab, first.reserved);
  EXPECT_EQ(int16_t(0x8033), grid->kept[2]);

  MemoryStream out;
  EXPECT_EQ(int32_t(bytes.size()), writeModelHeader(*model, out));
  EXPECT_EQ(hexOf(bytes), hexOf(streamBytes(out)));
  model->release();
}

TEST_F(PathGridFileTest, DataModeReadsAndWritesNothing) {
  std::unique_ptr<ZelkModel> model = readGridFile(twoRowFile());
  ASSERT_NE(nullptr, model);
  MemoryStream s;
  fillStream(s, hex("01 02 03 04"));
  EXPECT_EQ(0, model->read(s, false, "grid_test"));
  EXPECT_EQ(0, s.tell());
  MemoryStream out;
  EXPECT_EQ(0, model->write(out, false));
  EXPECT_EQ(0, out.size());
  EXPECT_EQ(2, pathGridOfModel(model.get())->cellCount());
  model->release();
  EXPECT_EQ(0, pathGridOfModel(model.get())->rowCount());
}

TEST_F(PathGridFileTest, ReleaseIsLoggedUnderTheResourceSwitch) {
  std::unique_ptr<ZelkModel> model = readGridFile(twoRowFile());
  ASSERT_NE(nullptr, model);
  LogCapture log;
  setDebugSwitches(DEBUG_RESOURCE_LOG);
  model->release();
  setDebugSwitches(0);
  EXPECT_TRUE(log.has("Release path finding grid [grid_test]"));
}

struct BadFileCase {
  const char* name;
  size_t at;            // where the replacement goes
  const char* bytes;    // the replacement
  const char* message;  // a part of the logged error
};

TEST_F(PathGridFileTest, RefusesWhatTheGridCannotHold) {
  // Offsets of the fields in twoRowFile().
  constexpr size_t kSize = 12 + 48 + 2 + 8;
  constexpr size_t kRows = kSize + 4;
  constexpr size_t kFirstCells = kRows + 4;
  constexpr size_t kFirstCell = kFirstCells + 4;
  const BadFileCase cases[] = {
      {"zero cell size", kSize, "00 00 00 00", "cell size"},
      {"negative cell size", kSize, "00 00 00 bf", "cell size"},
      {"infinite cell size", kSize, "00 00 80 7f", "cell size"},
      {"NaN cell size", kSize, "00 00 c0 7f", "cell size"},
      {"negative row count", kRows, "ff ff ff ff", "rows"},
      {"rows beyond the bytes", kRows, "00 01 00 00", "rows"},
      {"more rows than ids hold", kRows, "00 00 01 00", "rows"},
      {"negative cell count", kFirstCells, "fe ff ff ff", "cells"},
      {"cells beyond the bytes", kFirstCells, "04 00 00 00", "cells"},
      {"more cells than ids hold", kFirstCells, "00 00 01 00", "cells"},
      // The first row's next-row link names cell 0 of the empty row.
      {"link outside the linked row", kFirstCell + 6, "00 00", "links outside"},
      {"link below -1", kFirstCell + 6, "fe ff", "links outside"},
  };
  for (const BadFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = twoRowFile();
    const std::string patch = hex(c.bytes);
    bytes.replace(c.at, patch.size(), patch);
    LogCapture log;
    int32_t result = 0;
    EXPECT_EQ(nullptr, readGridFile(bytes, &result));
    EXPECT_LT(result, 0);
    EXPECT_TRUE(log.contains(c.message)) << ::testing::PrintToString(log.texts());
  }
  // A cut file fails at any length.
  const std::string whole = twoRowFile();
  for (size_t n = 0; n < whole.size(); ++n) {
    EXPECT_EQ(nullptr, readGridFile(whole.substr(0, n))) << n;
  }
}

TEST(PathGridCellTest, CellNumbersRoundTowardMinusInfinityOnBoundaries) {
  PathGrid grid;
  grid.cellSize = 0.5f;
  const struct {
    float coordinate;
    int16_t number;
  } cases[] = {{-0.5f, -2}, {-0.3f, -1}, {0.0f, 0}, {0.3f, 0}, {0.5f, 1}, {-1.0f, -3}};
  for (const auto& c : cases) EXPECT_EQ(c.number, grid.cellNumber(c.coordinate)) << c.coordinate;

  // The same through the cell search: cells in columns -2 and -1 of row 0.
  PathGridLayout layout = layoutFromMap({}, 0.5f);
  layout.rows.push_back({{-2, 0.0f, false}, {-1, 0.0f, false}});
  buildGrid(layout, grid);
  EXPECT_EQ(pathCellId(0, 0), grid.findCellAt(Vector3(-0.5f, 0.0f, 0.1f), true, 0.0f));
  EXPECT_EQ(pathCellId(0, 1), grid.findCellAt(Vector3(-0.3f, 0.0f, 0.1f), true, 0.0f));
  EXPECT_EQ(0u, grid.findCellAt(Vector3(-0.3f, 0.0f, -0.1f), true, 0.0f));  // row -1
  EXPECT_EQ(0u, grid.findCellAt(Vector3(0.1f, 0.0f, 0.1f), true, 0.0f));    // column 0
}

TEST(PathGridCellTest, TheHighestCellOfTheColumnBelowThePoint) {
  PathGrid grid;
  PathGridLayout layout = layoutFromMap({});
  layout.stepHeight = 0.5f;
  layout.rows.push_back({{4, 3.0f, false}, {4, 0.0f, false}, {5, 0.0f, false}});
  buildGrid(layout, grid);
  const uint32_t lower = pathCellId(0, 0);
  const uint32_t upper = pathCellId(0, 1);
  ASSERT_LT(grid.cellHeight(grid.cell(lower)), grid.cellHeight(grid.cell(upper)));
  const struct {
    float y;
    uint32_t cell;
  } cases[] = {{3.2f, upper}, {2.0f, lower}, {-1.0f, 0u}, {2.6f, upper}, {-0.49f, lower}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.cell, grid.findCellAt(Vector3(4.5f, c.y, 0.5f), true, 0.0f)) << c.y;
  }
  // A height limit leaves out the cell too far below; a locked cell is passed over.
  EXPECT_EQ(0u, grid.findCellAt(Vector3(4.5f, 2.0f, 0.5f), true, 1.0f));
  grid.setCellsLocked({upper}, true);
  EXPECT_EQ(lower, grid.findCellAt(Vector3(4.5f, 3.2f, 0.5f), true, 0.0f));
  EXPECT_EQ(upper, grid.findCellAt(Vector3(4.5f, 3.2f, 0.5f), false, 0.0f));
}

TEST(PathGridCellTest, CellPositionIsTheCentreAtTheCellHeight) {
  PathGrid grid;
  grid.heightBase = 1.0f;
  grid.heightRange = 2.0f;
  grid.cellSize = 0.5f;
  grid.firstRow = -4;
  grid.rows.resize(2);
  PathGridCell c;
  c.column = -3;
  c.heightWord = 0x7FFF | PathGridCell::kLockBit;
  grid.rows[1].cells.push_back(c);
  Vector3 centre;
  ASSERT_TRUE(grid.cellPosition(pathCellId(1, 0), centre));
  EXPECT_FLOAT_EQ(-1.25f, centre.x);
  EXPECT_FLOAT_EQ(-1.25f, centre.z);
  EXPECT_NEAR(3.0f, centre.y, 1e-6f);  // the word 0x7fff gives base + range
  for (uint32_t bad : {0u, pathCellId(0, 0), pathCellId(1, 1), pathCellId(2, 0), 1u, 0x10000u}) {
    EXPECT_FALSE(grid.cellPosition(bad, centre)) << std::hex << bad;
    EXPECT_EQ(0u, grid.neighbourLeft(bad));
    EXPECT_EQ(0u, grid.neighbourNextRow(bad));
  }
}

TEST(PathGridCellTest, NeighboursLeaveOutLockedCells) {
  PathGrid grid;
  buildGrid(layoutFromMap({"...", "...", "..."}), grid);
  const uint32_t centre = cellOf(grid, 1, 1);
  const struct {
    const char* name;
    uint32_t (PathGrid::*query)(uint32_t) const;
    uint32_t expected;
  } cases[] = {
      {"previous row", &PathGrid::neighbourPrevRow, cellOf(grid, 0, 1)},
      {"next row", &PathGrid::neighbourNextRow, cellOf(grid, 2, 1)},
      {"left", &PathGrid::neighbourLeft, cellOf(grid, 1, 0)},
      {"right", &PathGrid::neighbourRight, cellOf(grid, 1, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, (grid.*c.query)(centre));
    grid.setCellsLocked({c.expected}, true);
    EXPECT_EQ(0u, (grid.*c.query)(centre));
    grid.setCellsLocked({c.expected}, false);
    EXPECT_EQ(c.expected, (grid.*c.query)(centre));
  }
  // The queries do not ask whether the cell itself is locked.
  grid.setCellsLocked({centre}, true);
  EXPECT_EQ(cellOf(grid, 1, 0), grid.neighbourLeft(centre));
  // Edges: none beyond the first and last row and the row's ends.
  EXPECT_EQ(0u, grid.neighbourPrevRow(cellOf(grid, 0, 1)));
  EXPECT_EQ(0u, grid.neighbourNextRow(cellOf(grid, 2, 1)));
  EXPECT_EQ(0u, grid.neighbourLeft(cellOf(grid, 1, 0)));
  EXPECT_EQ(0u, grid.neighbourRight(cellOf(grid, 1, 2)));
  EXPECT_EQ(9, grid.cellCount());
}

TEST(PathGridCellTest, NeighbourOffsetsSkipOtherFloorsOfARow) {
  PathGrid grid;
  PathGridLayout layout = layoutFromMap({});
  // Column 1 has a floor and a bridge 2 above; column 2 only the floor.
  layout.rows.push_back({{0, 0.0f, false}, {1, 0.0f, false}, {1, 2.0f, false}, {2, 0.0f, false}});
  buildGrid(layout, grid);
  EXPECT_EQ(pathCellId(0, 3), grid.neighbourRight(pathCellId(0, 1)));
  EXPECT_EQ(pathCellId(0, 1), grid.neighbourLeft(pathCellId(0, 3)));
  EXPECT_EQ(0x20, grid.cell(pathCellId(0, 3)).neighbourOffsets);
  EXPECT_EQ(0x12, grid.cell(pathCellId(0, 1)).neighbourOffsets);
  EXPECT_EQ(0u, grid.neighbourRight(pathCellId(0, 2)));  // the bridge links nothing
}

TEST(PathGridNearestTest, TheNearestFreeCell) {
  PathGrid grid;
  buildGrid(layoutFromMap({".....", ".....", "....."}), grid);
  const Vector3 none;
  // On a cell: that cell; its lock moves the answer to a neighbour.
  EXPECT_EQ(cellOf(grid, 1, 2), grid.findNearestFreeCell(Vector3(2.5f, 0.0f, 1.5f), none, 0, 10));
  grid.setCellsLocked({cellOf(grid, 1, 2)}, true);
  const uint32_t moved = grid.findNearestFreeCell(Vector3(2.6f, 0.0f, 1.5f), none, 0, 10);
  EXPECT_EQ(cellOf(grid, 1, 3), moved);
  // Four cells of ring 1 at equal distance: the one visited last, (z0 + 1, c0), wins.
  EXPECT_EQ(cellOf(grid, 2, 2), grid.findNearestFreeCell(Vector3(2.5f, 0.0f, 1.5f), none, 0, 10));
  grid.setCellsLocked({cellOf(grid, 1, 2)}, false);

  // A direction: the cell behind the point is not taken while one ahead is met.
  EXPECT_EQ(cellOf(grid, 1, 3),
            grid.findNearestFreeCell(Vector3(2.9f, 0.0f, 1.5f), Vector3(1, 0, 0), 0, 10));
  EXPECT_EQ(cellOf(grid, 1, 2),
            grid.findNearestFreeCell(Vector3(2.9f, 0.0f, 1.5f), Vector3(-1, 0, 0), 0, 10));
  // Everything behind: a cell behind is still the answer.
  EXPECT_NE(0u, grid.findNearestFreeCell(Vector3(9.0f, 0.0f, 1.5f), Vector3(1, 0, 0), 0, -1));

  // Zero direction and nothing within the limit: none.
  EXPECT_EQ(0u, grid.findNearestFreeCell(Vector3(20.0f, 0.0f, 1.5f), none, 0, 3.0f));
  // No limit: the search reaches the grid however far, and ends.
  EXPECT_EQ(cellOf(grid, 1, 4), grid.findNearestFreeCell(Vector3(40.5f, 0.0f, 1.5f), none, 0, -1));
  // Every cell locked and no limit: none, and the rings end at the grid's edge.
  std::vector<uint32_t> all;
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 5; ++c) all.push_back(cellOf(grid, r, c));
  }
  grid.setCellsLocked(all, true);
  EXPECT_EQ(0u, grid.findNearestFreeCell(Vector3(2.5f, 0.0f, 1.5f), none, 0, -1));
}

TEST(PathGridNearestTest, CellsRaisedAboveThePointCountAsFar) {
  PathGrid grid;
  PathGridLayout layout = layoutFromMap({});
  layout.rows.push_back({{0, 1.0f, false}, {1, 0.0f, false}, {2, 0.0f, false}});
  buildGrid(layout, grid);
  // The raised cell under the point loses to the lower one a cell away.
  EXPECT_EQ(pathCellId(0, 1),
            grid.findNearestFreeCell(Vector3(0.5f, 0.0f, 0.5f), Vector3(), 0, 10));
  PathGrid empty;
  EXPECT_EQ(0u, empty.findNearestFreeCell(Vector3(), Vector3(), 0, 10));
}

// The ring walk as its rules read: every position of every ring, every
// cell of the column, until a ring cannot hold anything nearer.
uint32_t referenceNearest(const PathGrid& grid, const Vector3& point, const Vector3& direction,
                          float limit) {
  if (grid.rows.empty() || grid.rows.front().cells.empty()) return 0;
  const int32_t c0 = grid.cellNumber(point.x);
  const int32_t z0 = grid.cellNumber(point.z);
  const bool directed = direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f;
  float best = -1.0f;
  uint32_t bestId = 0;
  auto visit = [&](int32_t z, int32_t column) {
    const int32_t row = z - grid.firstRow;
    if (row < 0 || row >= grid.rowCount()) return;
    const std::vector<PathGridCell>& cells = grid.rows[size_t(row)].cells;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].column != column || cells[i].locked()) continue;
      Vector3 e;
      grid.cellPosition(pathCellId(row, int32_t(i)), e);
      e.subtract(point);
      float d = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
      if (directed && e.x * direction.x + e.y * direction.y + e.z * direction.z < 0.0f) d = 1e10f;
      if (e.y > 0.25f) d = 1e10f;
      if (best < 0.0f || d <= best) {
        best = d;
        bestId = pathCellId(row, int32_t(i));
      }
    }
  };
  for (int32_t b = 0; b < 800; ++b) {
    const float reach = float(b) * grid.cellSize;
    if ((best >= 0.0f && reach >= best) || (limit >= 0.0f && !(reach < limit))) break;
    if (b == 0) visit(z0, c0);
    for (int32_t k = 0; k < b; ++k) {
      visit(z0 - k, c0 + k - b);
      visit(z0 + k - b, c0 + k);
      visit(z0 + k, c0 + b - k);
      visit(z0 + b - k, c0 - k);
    }
  }
  return bestId;
}

TEST(PathGridNearestTest, DenseAndWideGridsMeetCellsInRingOrder) {
  std::mt19937 random(77);
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE(round);
    // Even rounds: a dense block; odd rounds: a few cells spread far apart.
    const bool wide = round % 2 == 1;
    PathGridLayout layout;
    layout.cellSize = 0.5f;
    layout.heightBase = -4.0f;
    layout.heightRange = 12.0f;
    const int rows = wide ? 2 + int(random() % 4) : 3 + int(random() % 8);
    for (int r = 0; r < rows; ++r) {
      std::vector<PathGridLayoutCell> row;
      const int count = wide ? int(random() % 4) : 3 + int(random() % 10);
      for (int c = 0; c < count; ++c) {
        const int column = wide ? int(random() % 600) - 300 : c;
        const float heights[] = {0.0f, 0.0f, 0.2f, 1.0f};
        row.push_back({int16_t(column), heights[random() % 4], random() % 6 == 0});
      }
      layout.rows.push_back(row);
    }
    PathGrid grid;
    buildGrid(layout, grid);
    const Vector3 directions[] = {Vector3(), Vector3(1, 0, 0), Vector3(0, 0, -1)};
    const float limits[] = {-1.0f, 3.0f, 10.0f};
    for (int q = 0; q < 6; ++q) {
      const Vector3 point(float(int(random() % 400) - 200) * 0.37f, 0.0f,
                          float(int(random() % 12) - 2) * 0.41f);
      const Vector3& direction = directions[random() % 3];
      const float limit = limits[random() % 3];
      EXPECT_EQ(referenceNearest(grid, point, direction, limit),
                grid.findNearestFreeCell(point, direction, 0.0f, limit))
          << point.x << " " << point.z << " limit " << limit;
    }
  }
}

}  // namespace
