// Mutated ".grid" files: a read either fails cleanly or gives a grid whose
// queries and searches stay inside it. Run under AddressSanitizer to catch
// reads out of range.
#include <gtest/gtest.h>

#include <memory>

#include "characters/path_grid.h"
#include "characters/zelk_model_grid.h"
#include "core/memory_stream.h"
#include "geometry/model_files.h"
#include "tests/characters/path_grid_fixtures.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// Writes a valid grid to bytes, with locked cells, a gap in a row, an empty row and, through the
// push_back, a second cell 2.0 above the floor in column 2 of row 2.
std::string seedFile() {
  PathGridLayout layout = layoutFromMap({"..#..", ". ...", "....#", "", "..."}, 0.5f);
  layout.rows[2].push_back({2, 2.0f, false});
  auto model = std::make_unique<ZelkModelGrid>();
  std::string error;
  EXPECT_TRUE(buildPathGrid(layout, model->grid, error));
  MemoryStream s;
  EXPECT_GT(writeModelHeader(*model, s), 0);
  model->release();
  return streamBytes(s);
}

TEST(PathGridFuzzTest, MutatedFilesFailCleanlyOrGiveAUsableGrid) {
  installGridModelMaker();
  const std::string seed = seedFile();
  // The first row's cell count follows the header, the body's fixed fields
  // and the row count.
  const size_t countAt = 12 + 48 + 2 + 12 + 4;
  StreamMutator mutator(45);
  LogCapture quiet;
  int usable = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string bytes = mutator.mutate(seed, countAt);
    MemoryStream s;
    fillStream(s, bytes);
    ZelkModel* read = nullptr;
    readModelHeader("grid_fuzz", s, read);
    std::unique_ptr<ZelkModel> model(read);
    PathGrid* grid = pathGridOfModel(model.get());
    if (!grid) continue;
    ++usable;
    std::vector<uint32_t> ids;
    for (int32_t r = 0; r < grid->rowCount(); ++r) {
      for (size_t c = 0; c < grid->rows[size_t(r)].cells.size(); ++c) {
        ids.push_back(pathCellId(r, int32_t(c)));
      }
    }
    Vector3 centre;
    for (uint32_t id : ids) {
      // Each id comes from the grid's own row and cell counts, so its position must exist; the
      // other results are dropped, as those calls matter only for the memory they touch.
      ASSERT_TRUE(grid->cellPosition(id, centre));
      grid->neighbourLeft(id);
      grid->neighbourRight(id);
      grid->neighbourPrevRow(id);
      grid->neighbourNextRow(id);
      grid->findCellAt(centre, true, 0.0f);
    }
    grid->findNearestFreeCell(Vector3(1.0f, 0.0f, 1.0f), Vector3(), 0.0f, 10.0f);
    // A negative limit is no limit, so the walk has to end by itself however far apart the mutated
    // cells lie.
    grid->findNearestFreeCell(Vector3(-3.0f, 0.0f, 7.0f), Vector3(0, 0, 1), 0.0f, -1.0f);
    if (ids.size() >= 2) {
      std::vector<uint32_t> path;
      const int32_t n = grid->findPath(ids.front(), ids.back(), path, 0.0f);
      // Even a goal that cannot be reached gives at least the start, so two valid ids never give a
      // count below 1.
      ASSERT_GE(n, 1);
      for (uint32_t id : path) ASSERT_TRUE(grid->isValid(id));
    }
    model->release();
  }
  // Without this the test would pass even if each mutated file were refused and no query ran.
  EXPECT_GT(usable, 0);
  setGridModelMaker(nullptr);
}

}  // namespace
