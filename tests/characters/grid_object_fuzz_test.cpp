// A deterministic mutation loop over saved grid records: every mutated
// record either fails to load or loads into a grid that can then be
// followed without reading outside its paths or the grid.
#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "tests/characters/grid_object_fixture.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

using grid_fixture::GridTest;

class GridObjectFuzzTest : public GridTest {};

std::string savedRecord(Grid& grid) {
  MemoryStream stream;
  EXPECT_GT(grid.save(stream), 0);
  return streamBytes(stream);
}

TEST_F(GridObjectFuzzTest, MutatedRecordsFailOrLoadIntoAUsableGrid) {
  auto resource = grid_fixture::loadedResource("grid_game", grid_fixture::field(4, 8, 0.5f));
  std::unique_ptr<Grid> source(resource->createGrid(nullptr, "walker", false));
  ASSERT_TRUE(source->findPath(pathCellId(0, 0), pathCellId(3, 7), 100.0f));
  const std::string withCells = savedRecord(*source);
  source->cellPath.clear();
  source->setPathPoints({Vector3(0.2f, 0, 0.2f), Vector3(3.0f, 0, 1.5f)}, -1.0f);
  const std::string withPoints = savedRecord(*source);
  // The cell count follows the name, flags and pose.
  const size_t countAt = 2 + 6 + 4 + 48;

  LogCapture quiet;
  StreamMutator mutator(45);
  for (int round = 0; round < 3000; ++round) {
    const std::string& seed = round % 2 ? withCells : withPoints;
    const std::string bytes = mutator.mutate(seed, countAt);
    std::unique_ptr<Grid> grid(resource->createGrid(nullptr, "target", false));
    MemoryStream stream;
    fillStream(stream, bytes);
    const int32_t result = grid->load(stream);
    if (result < 0) continue;
    EXPECT_LE(result, int32_t(bytes.size()));
    const std::vector<Vector3>& path = grid->smoothedPath();
    (void)path;
    grid->checkObstacles();
    grid->steer(Vector3(1.0f, 0.0f, 1.0f));
    grid->steer(Vector3(50.0f, 0.0f, -3.0f));
    Vector3 centre;
    for (uint32_t id : grid->cellPath) EXPECT_TRUE(grid->cellPosition(id, centre));
    MemoryStream again;
    EXPECT_GE(grid->save(again), 0);
    quiet.clear();
  }
}

}  // namespace
