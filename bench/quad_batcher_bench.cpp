// The interface's quad batcher over a frame, next to a baseline that only
// copies finished vertices into the device:
//   BM_QuadBatcherFrame             20,000 interface quads a frame: 20
//                                   records of 1,000 elements, in runs of
//                                   four records of one blend mode, through
//                                   the element adder and the flush
//                /_Baseline_CopyRuns the same 80,000 vertices, made before
//                                   the run, copied run by run into a locked
//                                   dynamic buffer of the same capacity
//                                   (discarding when it wraps) with one
//                                   indexed draw per run
// Both draw on the software device. The batcher should stay within 1.5x
// of the baseline; the counter draw_calls is the draws of one frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "bench/bench_video.h"
#include "geometry/vertex_declaration_table.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/render_core.h"
#include "render/render_state_cache.h"
#include "render/still_frame_draw_record.h"
#include "world/sky_renderer.h"

using namespace platform;

namespace {

constexpr int kRecords = 20;
constexpr int kElements = 1000;
constexpr int kRunLength = 4;
constexpr int kCapacity = 43688;

// The render core's state cache and shader manager on the bench device,
// with the geometry's vertex declarations, inside a scene.
struct BatcherWorld {
  BatcherWorld() : video("quad_batcher_bench", 1024, 768, true, true) {
    g_renderCore = &core;
    core.setVertexDeclarations(std::make_unique<VertexDeclarationTable>());
    core.vertexDeclarations->create();
    core.stateCache->reset();
    video.device->BeginScene();
  }
  ~BatcherWorld() {
    video.device->EndScene();
    g_renderCore = nullptr;
  }
  BenchVideo video;
  RenderCore core;
};

struct Frame {
  std::vector<std::vector<ParticleQuad>> elements;
  std::vector<StillFrameDrawRecord> records;
  std::vector<std::vector<const StillFrameDrawRecord*>> batches;
};

void makeFrame(Frame& frame) {
  frame.elements.assign(kRecords, std::vector<ParticleQuad>(kElements));
  frame.records.assign(kRecords, StillFrameDrawRecord());
  for (int r = 0; r < kRecords; ++r) {
    for (int i = 0; i < kElements; ++i) {
      ParticleQuad& q = frame.elements[size_t(r)][size_t(i)];
      q.left = float(i % 100) * 10.0f, q.firstY = float(i / 100) * 10.0f;
      q.right = q.left + 8.0f, q.secondY = q.firstY + 8.0f;
      q.angle = 0.0f;
      q.frameFlags = 0;
      std::memset(q.frameRect, 0, sizeof q.frameRect);
      q.colour = 0xFFFFFFFFu;
    }
    StillFrameDrawRecord& record = frame.records[size_t(r)];
    record.flags = StillFrameDrawRecord::kFlagKeepRotation;
    record.quads = frame.elements[size_t(r)].data();
    record.quadCount = uint16_t(kElements);
    record.state.blendMode = (r / kRunLength) % 2 ? 8 : 2;
    if (r % kRunLength == 0) frame.batches.emplace_back();
    frame.batches.back().push_back(&record);
  }
}

void BM_QuadBatcherFrame(benchmark::State& state) {
  BatcherWorld world;
  Frame frame;
  makeFrame(frame);
  SkyRenderer batcher;
  batcher.restore(kCapacity);
  for (auto _ : state) {
    batcher.applyLayers(frame.batches);
    batcher.applySettings();
  }
  {
    BenchD3D9Record record;
    batcher.applyLayers(frame.batches);
    batcher.applySettings();
    state.counters["draw_calls"] = double(test::d3d9Draws().size());
  }
  batcher.release();
  skyStagingVertices().count = 0;
}
BENCHMARK(BM_QuadBatcherFrame)->Unit(benchmark::kMillisecond);

void BM_QuadBatcherFrame_Baseline_CopyRuns(benchmark::State& state) {
  BatcherWorld world;
  Frame frame;
  makeFrame(frame);
  // The vertices the batcher makes, made once: four per element.
  SkyRenderer maker;
  maker.restore(kCapacity);
  std::vector<std::vector<SkyVertex>> runs;
  for (const auto& batch : frame.batches) {
    skyStagingVertices().count = 0;
    maker.reset();
    for (const StillFrameDrawRecord* record : batch) maker.addDrawRecord(*record);
    const SkyStagingVertices& staged = skyStagingVertices();
    runs.emplace_back(staged.storage.begin(), staged.storage.begin() + staged.count);
    maker.reset();
  }
  maker.release();
  IDirect3DDevice9* device = world.video.device;
  IDirect3DVertexBuffer9* vertices = nullptr;
  IDirect3DIndexBuffer9* indices = nullptr;
  device->CreateVertexBuffer(kCapacity * 44, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                             D3DPOOL_DEFAULT, &vertices, nullptr);
  device->CreateIndexBuffer(kCapacity / 4 * 6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                            D3DPOOL_DEFAULT, &indices, nullptr);
  void* data = nullptr;
  indices->Lock(0, 0, &data, 0);
  auto* at = static_cast<uint16_t*>(data);
  for (int q = 0; q < kCapacity / 4; ++q) {
    const uint16_t b = uint16_t(4 * q);
    const uint16_t quad[6] = {b, uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 2),
                              uint16_t(b + 1), uint16_t(b + 3)};
    std::memcpy(at + 6 * q, quad, sizeof quad);
  }
  indices->Unlock();
  device->SetVertexDeclaration(world.core.vertexDeclarations->declaration(SkyRenderer::kVertexLayout));
  device->SetIndices(indices);
  int32_t write = 0;
  auto frameOfRuns = [&] {
    for (size_t r = 0; r < runs.size(); ++r) {
      device->SetRenderState(D3DRS_DESTBLEND, r % 2 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
      const int32_t count = int32_t(runs[r].size());
      int32_t sent = 0;
      while (sent < count) {
        const int32_t free = kCapacity - write - 4;
        int32_t n = count - sent;
        if (n > free) {
          n = free > 0 ? free / 4 * 4 : 0;
          if (n <= 4) {
            write = 0;
            continue;
          }
        }
        void* bytes = nullptr;
        vertices->Lock(0, 0, &bytes, write == 0 ? D3DLOCK_DISCARD : 0);
        std::memcpy(static_cast<uint8_t*>(bytes) + size_t(write) * 44, runs[r].data() + sent,
                    size_t(n) * 44);
        vertices->Unlock();
        device->SetStreamSource(0, vertices, 0, 44);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kCapacity, uint32_t(write / 4 * 6),
                                     uint32_t(n / 2));
        write += n;
        sent += n;
      }
    }
  };
  for (auto _ : state) frameOfRuns();
  {
    BenchD3D9Record record;
    frameOfRuns();
    state.counters["draw_calls"] = double(test::d3d9Draws().size());
  }
  vertices->Release();
  indices->Release();
  skyStagingVertices().count = 0;
}
BENCHMARK(BM_QuadBatcherFrame_Baseline_CopyRuns)->Unit(benchmark::kMillisecond);

}  // namespace
