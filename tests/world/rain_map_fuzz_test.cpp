// Mutated ".rain" and ".raindata" files end in a clean read or a failure,
// never a crash, an out-of-bounds access or a grid whose lists disagree.
#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "world/rain_map_data.h"

namespace {

class StepGround : public RainHeightSource {
 public:
  float heightAt(float x, float z) const override {
    return (int(x) + int(z)) % 3 ? x * 0.1f : kRainNoSurface;
  }
};

}  // namespace

TEST(RainMapFuzzTest, MutatedHeadersReadCleanlyOrFail) {
  RainMapData source("harbour");
  source.setup().samplesPerUnit = 2;
  MemoryStream seed;
  ASSERT_LT(0, source.write(seed, true));
  const std::string bytes = streamBytes(seed);
  StreamMutator mutator(17);
  for (int round = 0; round < 3000; ++round) {
    const std::string mutated = mutator.mutate(bytes, 0);
    MemoryStream in;
    fillStream(in, mutated);
    RainMapData data("x");
    LogCapture quiet;
    const int32_t result = data.read(in, true);
    // A refusal says why.
    if (result < 0) {
      EXPECT_EQ(1u, quiet.texts().size()) << round;
    }
    if (result >= 0) {
      EXPECT_LE(result, int32_t(mutated.size()));
      EXPECT_LE(std::string(data.name()).size(), size_t(127));
      EXPECT_LE(data.setup().dropTexture.size(), size_t(127));
    }
  }
}

TEST(RainMapFuzzTest, MutatedDataReadCleanlyOrFail) {
  RainGrid grid;
  StepGround ground;
  ASSERT_TRUE(grid.build(Vector3(0, 0, 0), Vector3(20, 3, 10), 2, ground));
  MemoryStream seed;
  ASSERT_LT(0, grid.write(seed));
  const std::string bytes = streamBytes(seed);
  StreamMutator mutator(23);
  // Mutations land on the cell counts (16, 20) and the four list counts.
  const size_t counts[] = {24, 36, 48, 252, 16, 20};
  for (int round = 0; round < 3000; ++round) {
    const std::string mutated = mutator.mutate(bytes, counts[round % 6]);
    MemoryStream in;
    fillStream(in, mutated);
    RainGrid read;
    LogCapture quiet;
    if (read.read(in, 2) < 0) {
      EXPECT_EQ(0, read.cellCount());
      EXPECT_EQ(1u, quiet.texts().size()) << round;
      continue;
    }
    // What reads cleanly is consistent: every table entry finds its samples.
    const size_t cells = size_t(read.cellCount());
    ASSERT_EQ(cells, read.firstStored.size());
    ASSERT_EQ(cells * 100, read.subCells.size());
    for (size_t c = 0; c < cells; ++c) {
      for (size_t s = 0; s < 100; ++s) {
        const uint8_t entry = read.subCells[c * 100 + s];
        if (!entry) continue;
        const size_t at = size_t(read.firstStored[c] + entry - 1) * 4;
        EXPECT_LE(at + 4, read.samples.size());
      }
    }
  }
}
