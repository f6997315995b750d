// The interface's render-stack walk over a screen of items, next to a
// baseline that draws the same items without the walk:
//   BM_StillFrameWalk                 300 items of 12 distinct order keys:
//                                     one pass of `StillFrameData::render`
//                                     (12 rounds over the stack, 3,600
//                                     visits of the items' render pass), the
//                                     queue flushed into the quad batcher
//                    /_Baseline_KeyOrder the same 300 items, sorted by key
//                                     before the run, each asked once to draw
//                                     at its own key (the same record filling
//                                     and queueing), then the same flush
// Both draw on the software device. The walk should stay within 2x of the
// baseline; the counter draw_calls is the draws of the last pass (one, or
// two when the batcher's buffer wrapped in it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/bench_video.h"
#include "core/game_time.h"
#include "geometry/vertex_declaration_table.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/dx_texture_handler.h"
#include "render/render_core.h"
#include "render/render_state_cache.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "world/sky_renderer.h"

using namespace platform;

namespace {

constexpr int kItems = 300;
constexpr int kKeys = 12;
constexpr int kCapacity = 43688;

// The render core's state cache on the bench device with the geometry's
// vertex declarations, inside a scene; a registry of items that share one
// small texture, each of one of the keys, drawn through a batcher.
struct WalkWorld {
  WalkWorld() : video("still_frame_walk_bench", 1024, 768, true, true) {
    g_renderCore = &core;
    core.setVertexDeclarations(std::make_unique<VertexDeclarationTable>());
    core.vertexDeclarations->create();
    core.stateCache->reset();
    video.device->BeginScene();
    IDirect3DTexture9* made = nullptr;
    video.device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made, nullptr);
    texture.texture = made;
    texture.width = texture.height = 16;
    batcher.restore(kCapacity);
    data.setBatcher(&batcher);
    for (int i = 0; i < kItems; ++i) {
      StillFrameScriptDataItem* item = data.create(("item" + std::to_string(i)).c_str());
      // The first key is the walk's first: no empty round before it.
      item->link.setOrder(int32_t(StillFrameData::kFirstKey / StillFrameScriptDataItem::kKeyScale) +
                          (i * 7) % kKeys);
      item->setItemRect(float(i % 30) * 32.0f, float(i / 30) * 32.0f, 24.0f, 24.0f);
      item->image().source.texture.set(0, "walk_bench", 0, 0, 0);
      texture.attach(0, item->image().source.texture, 0);
    }
    frame = currentTimeFrame();
    frame.clocks[0] = frame.clocks[1];
  }
  ~WalkWorld() {
    data.clear();
    batcher.release();
    skyStagingVertices().count = 0;
    video.device->EndScene();
    g_renderCore = nullptr;
  }

  BenchVideo video;
  RenderCore core;
  DXTextureHandler texture;
  SkyRenderer batcher;
  StillFrameData data;
  TimeFrame frame;
};

void BM_StillFrameWalk(benchmark::State& state) {
  WalkWorld world;
  for (auto _ : state) world.data.render(0);
  BenchD3D9Record record;
  world.data.render(0);
  state.counters["draw_calls"] = double(test::d3d9Draws().size());
}
BENCHMARK(BM_StillFrameWalk)->Unit(benchmark::kMicrosecond);

void BM_StillFrameWalk_Baseline_KeyOrder(benchmark::State& state) {
  WalkWorld world;
  struct Keyed {
    int64_t key;
    StillFrameScriptDataItem* item;
  };
  std::vector<Keyed> order;
  for (size_t i = 0; i < world.data.itemCount(); ++i) {
    StillFrameScriptDataItem* item = world.data.itemAt(i);
    order.push_back({item->renderKey(item->link.effectiveOrder(true)), item});
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  auto pass = [&] {
    for (const Keyed& k : order) {
      int64_t key = k.key;
      k.item->renderPass(key, world.frame);
    }
    world.data.flushDrawQueue();
  };
  for (auto _ : state) pass();
  BenchD3D9Record record;
  pass();
  state.counters["draw_calls"] = double(test::d3d9Draws().size());
}
BENCHMARK(BM_StillFrameWalk_Baseline_KeyOrder)->Unit(benchmark::kMicrosecond);

}  // namespace
