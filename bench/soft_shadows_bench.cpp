// The soft shadows' per-step work next to its plainest form:
//   BM_UpdateCasters      SoftShadows::updateCasters over 100 casters lit by    / BM_UpdateCasters_
//                         two lights each (records refreshed and faded, casters  Baseline_SortAndHand:
//                         ranked by distance, 200 atlas cells handed out)        std::sort of the same
//                                                                                100 scores and a loop
//                                                                                copying 200 cells
// The render core holds the shadow targets of a soft, high-detail profile on
// the software device.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_video.h"
#include "render/proc_texture_table.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "render/texture_manager.h"
#include "world/shadow_atlas.h"
#include "world/shadow_caster.h"
#include "world/soft_shadows.h"
#include "world/soft_shadows_world.h"

namespace {

constexpr uint32_t kCasters = 100;
constexpr uint32_t kFirstLight = 1000;
constexpr int32_t kMinItem = 8;

float distanceOf(uint32_t caster) { return float((caster * 37u) % 101u) * 0.25f + 1.0f; }

// Every caster lit by the same two lights, visible, at its own distance.
class BenchShadowWorld final : public ShadowWorld {
 public:
  BenchShadowWorld() : m_lights{ObjectHandle(kFirstLight), ObjectHandle(kFirstLight + 1)} {
    // The world knows its casters' distances, as the baseline knows its
    // scores.
    for (uint32_t c = 0; c <= kCasters; ++c) m_distances.push_back(distanceOf(c));
  }
  std::string objectName(ObjectHandle) override { return "caster"; }
  bool casterLights(ObjectHandle, std::vector<ObjectHandle>& lights) override {
    lights.push_back(m_lights[0]);
    lights.push_back(m_lights[1]);
    return true;
  }
  bool casterVisible(ObjectHandle) override { return true; }
  bool casterRanking(ObjectHandle caster, float& distance, float& diagonal2) override {
    if (!casterVisible(caster)) return false;
    distance = m_distances[caster.value()];
    diagonal2 = 4.0f;
    return true;
  }
  ObjectHandle mainCharacter() override { return ObjectHandle(); }
  bool lightSetSoftness(ObjectHandle, float&) override { return false; }
  bool drawCaster(ShadowRecord&) override { return true; }
  void drawReceiver(Model&, const ShadowRecord&) override {}

 private:
  ObjectHandle m_lights[2];
  std::vector<float> m_distances;
};

struct ShadowBenchWorld {
  ShadowBenchWorld() : video("soft_shadows_bench", 1024, 768, false, true) {
    video.video->profile().details = 2;
    video.video->profile().shadows = 2;
    // Cells of 8 texels give the 1024 x 1024 target room for every record.
    shadowSettings().textureMinItem = kMinItem;
    g_renderCore = &core;
    core.textureManager->registerProceduralHandlers();
    core.textureManager->createRenderTargets();
    core.textureManager->allocateAll(false, false);
  }
  ~ShadowBenchWorld() {
    g_renderCore = nullptr;
    shadowSettings() = ShadowSettings();
  }
  BenchVideo video;
  RenderCore core;
};

void BM_UpdateCasters(benchmark::State& state) {
  ShadowBenchWorld world;
  SoftShadows shadows(nullptr);
  shadows.setWorld(std::make_unique<BenchShadowWorld>());
  for (uint32_t c = 1; c <= kCasters; ++c) shadows.addCaster(ObjectHandle(c));
  shadows.render();  // lays out the atlas
  if (shadows.atlas().cells.size() < 2 * kCasters) {
    state.SkipWithError("the shadow target holds too few cells");
    return;
  }
  for (int i = 0; i < 100; ++i) shadows.updateCasters(0.02);
  for (auto _ : state) {
    shadows.updateCasters(0.02);
    benchmark::DoNotOptimize(shadows.casters().data());
  }
}
BENCHMARK(BM_UpdateCasters);

void BM_UpdateCasters_Baseline_SortAndHand(benchmark::State& state) {
  ShadowAtlas atlas;
  atlas.build(1024, 1024, kMinItem);
  struct Entry {
    float score;
    uint32_t caster;
  };
  std::vector<Entry> scores;
  for (uint32_t c = 1; c <= kCasters; ++c) scores.push_back(Entry{distanceOf(c), c - 1});
  std::vector<Entry> sorted(scores.size());
  std::vector<ShadowRecord> records(2 * kCasters);
  for (auto _ : state) {
    std::copy(scores.begin(), scores.end(), sorted.begin());
    std::sort(sorted.begin(), sorted.end(),
              [](const Entry& a, const Entry& b) { return a.score < b.score; });
    size_t cell = 0;
    for (const Entry& entry : sorted) {
      for (uint32_t r = 0; r < 2; ++r) {
        records[entry.caster * 2 + r].takeCell(atlas.cells[cell++]);
      }
    }
    benchmark::DoNotOptimize(records.data());
  }
}
BENCHMARK(BM_UpdateCasters_Baseline_SortAndHand);

}  // namespace
