// The rain's cell mesh: one cell of 1,600 samples (4 a unit, every sample on
// a surface) built as the rain pass builds it, against a plain loop that
// writes the same 6,400 vertices of the same layout into a reused block:
//   BM_RainCellMesh                 buildRainCellMesh (jitter, values,
//                                   frames and the shuffle included)
//   BM_RainCellMesh_Baseline_loop   the vertices written in sample order
// Target: the build within 2x the baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/random.h"
#include "world/rain_cells.h"
#include "world/rain_grid.h"
#include "world/rain_setup.h"

namespace {

constexpr int32_t kSamplesPerUnit = 4;
constexpr int32_t kVertices = 4 * kSamplesPerUnit * kSamplesPerUnit * 100;

class SlopedGround : public RainHeightSource {
 public:
  float heightAt(float x, float z) const override { return 0.1f * x + 0.05f * z; }
};

RainGrid oneCell() {
  RainGrid grid;
  grid.build(Vector3(0.0f, 0.0f, 0.0f), Vector3(10.0f, 2.0f, 10.0f), kSamplesPerUnit,
             SlopedGround());
  return grid;
}

void BM_RainCellMesh(benchmark::State& state) {
  const RainGrid grid = oneCell();
  const RainSetup setup;
  MersenneTwister random(7);
  for (auto _ : state) {
    std::unique_ptr<ZelkMeshStream> mesh = buildRainCellMesh(grid, setup, 0, 0, random);
    if (!mesh || mesh->vertexCount() != kVertices) state.SkipWithError("no mesh");
    benchmark::DoNotOptimize(mesh->vertexData());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_RainCellMesh);

void BM_RainCellMesh_Baseline_loop(benchmark::State& state) {
  const RainGrid grid = oneCell();
  std::vector<float> block(size_t(kVertices) * 10);
  const float corners[4][2] = {{-0.5f, 1.0f}, {-0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}};
  const int32_t n = kSamplesPerUnit;
  for (auto _ : state) {
    float* out = block.data();
    for (int32_t sub = 0; sub < 100; ++sub) {
      const int16_t* s = grid.samples.data() + size_t(sub) * size_t(n * n);
      for (int32_t i = 0; i < n * n; ++i) {
        const float x = float(sub % 10) + float(i % n) / float(n);
        const float z = float(sub / 10) + float(i / n) / float(n);
        const float h = float(s[i]) / 32.0f;
        for (int c = 0; c < 4; ++c) {
          const float vertex[10] = {
              x, h, z, 0.5f, 1.0f, 0.0f, corners[c][0], corners[c][1], c < 2 ? 0.0f : 0.25f, 26.0f};
          std::memcpy(out, vertex, sizeof vertex);
          out += 10;
        }
      }
    }
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_RainCellMesh_Baseline_loop);

}  // namespace
