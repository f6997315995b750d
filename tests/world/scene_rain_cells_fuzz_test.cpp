// Mutated ".raindata" grids that read cleanly give cell meshes within the
// cell's quads, and odd set-ups (no frames, negative frames across, huge
// values) build without fault.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "core/random.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "world/rain_cells.h"
#include "world/rain_grid.h"
#include "world/rain_setup.h"

namespace {

// Writes one grid to bytes, mutates them 1500 times and reads each result back; whatever the
// reader accepts goes on to the mesh builder and the cell collector. Steps gives the seed grid its
// heights, with gaps where the truncated sum of x and z divides by 3. Both random sources have
// fixed seeds, so a failing round can be repeated.
class Steps : public RainHeightSource {
 public:
  float heightAt(float x, float z) const override {
    return int(x + z) % 3 == 0 ? kRainNoSurface : 0.5f * x;
  }
};

TEST(RainCellsFuzz, MutatedGridsBuildMeshesWithinTheirCells) {
  RainGrid grid;
  ASSERT_TRUE(grid.build(Vector3(0, 0, 0), Vector3(20, 3, 10), 2, Steps()));
  MemoryStream seed;
  ASSERT_LT(0, grid.write(seed));
  const std::string bytes(reinterpret_cast<const char*>(seed.buffer()), size_t(seed.size()));
  StreamMutator mutator(41);
  MersenneTwister random(9);
  LogCapture quiet;
  const size_t counts[] = {24, 36, 48, 252, 16, 20};
  const int32_t frames[] = {3, 0, -1, INT_MIN, INT_MAX};
  int built = 0;
  for (int round = 0; round < 1500; ++round) {
    MemoryStream in;
    fillStream(in, mutator.mutate(bytes, counts[round % 6]));
    RainGrid read;
    if (read.read(in, 2) < 0) continue;
    RainSetup setup;
    setup.dropFrames = frames[round % 5];
    // Dividing by -2 keeps INT_MIN in range: it gives 1073741824, where -1 would overflow. 3
    // becomes -1 and -1 becomes 0.
    setup.dropFramesAcross = frames[(round + 2) % 5] / -2;
    for (int32_t z = -1; z <= read.cellsZ; ++z) {
      for (int32_t x = -1; x <= read.cellsX; ++x) {
        std::unique_ptr<ZelkMeshStream> mesh = buildRainCellMesh(read, setup, x, z, random);
        if (!mesh) continue;
        ++built;
        // 100 sub-cells of 2 x 2 samples, four vertices a quad: 1600 at most.
        EXPECT_LE(mesh->vertexCount(), 4 * 2 * 2 * 100);
        EXPECT_EQ(0, mesh->vertexCount() % 4);
      }
    }
    std::vector<RainWantedCell> cells;
    collectRainCells(read, 0, 0, 3, 3, nullptr, cells);
    // Three cells either side of the camera's make 7 x 7.
    EXPECT_LE(cells.size(), size_t(49));
  }
  EXPECT_GT(built, 0);
}

}  // namespace
