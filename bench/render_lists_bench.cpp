// One view of the render lists, next to a loop that makes the same calls on
// the same objects without the lists around them:
//   BM_PrepareAndDraw<n>   the lock bit, `RenderLists::prepare` and both
//                          draw rows over n registered contexts (sound
//                          section, link chain, bucket walks)
//                     /    the contexts held in a plain array: each asked
//                          for its visibility and to collect, then every
//                          entry of both rows handed to its context's
//                          renderRange in the same order
// Each context files two entries a frame (one per row) under one of 32
// keys and draws them by summing their words, so the object work is small
// and the lists' own cost shows. Target: within 1.5x.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "render/render_lists.h"

namespace {

class BenchContext : public ObjectContext {
 public:
  BenchContext(RenderObjectLink* owner, RenderLists* lists, int32_t id)
      : ObjectContext(owner), lists(lists), id(id) {}

  void collect(const Matrix34& camera) override {
    const float distance = float(id % 97) + camera.t.x;
    RenderDrawEntry entry{owner, id, {id & 7, 0, 1}, distance, distance};
    lists->fileEntry(1, id % 32, entry);
    entry.instance = -id;
    lists->fileEntry(0, id % 32, entry);
  }
  bool updateInstances() override { return (id & 15) != 0; }
  int32_t renderRange(RenderDrawBucket& bucket, int32_t index, int32_t step) override {
    const RenderDrawEntry& entry = bucket.entries[index];
    checksum += entry.instance + entry.values[0] + int64_t(entry.sortDistance);
    return index + step;
  }

  RenderLists* lists;
  int32_t id;
  int64_t checksum = 0;
};

struct Scene {
  explicit Scene(int count) : links(size_t(count)) {
    g_renderLists = &lists;
    for (int i = 0; i < count; ++i) {
      links[size_t(i)].setName("object");
      auto* context = new BenchContext(&links[size_t(i)], &lists, i);
      contexts.push_back(context);
      links[size_t(i)].attach(context);
    }
    g_renderLists = nullptr;
  }
  int64_t checksum() const {
    int64_t sum = 0;
    for (const BenchContext* c : contexts) sum += c->checksum;
    return sum;
  }

  RenderLists lists;
  std::vector<RenderObjectLink> links;
  std::vector<BenchContext*> contexts;  // owned by the links
};

void BM_PrepareAndDraw(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  for (auto _ : state) {
    scene.lists.lock();
    scene.lists.prepare();
    scene.lists.draw(1, false);
    scene.lists.draw(0, false);
    scene.lists.unlock();
  }
  benchmark::DoNotOptimize(scene.checksum());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrepareAndDraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PrepareAndDraw_Baseline_DirectCalls(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  RenderLists& lists = scene.lists;
  const Matrix34 camera(1.0f);
  for (auto _ : state) {
    for (auto& row : lists.rows) {
      for (RenderDrawBucket& bucket : row) bucket.count = 0;
    }
    for (BenchContext* context : scene.contexts) {
      benchmark::DoNotOptimize(context->updateInstances());
      context->collect(camera);
    }
    for (RenderDrawBucket& bucket : lists.rows[1]) {
      for (int32_t i = 0; i < bucket.count; ++i) {
        bucket.entries[i].link->context()->renderRange(bucket, i, 1);
      }
    }
    for (RenderDrawBucket& bucket : lists.rows[0]) {
      for (int32_t i = bucket.count - 1; i >= 0; --i) {
        bucket.entries[i].link->context()->renderRange(bucket, i, -1);
      }
    }
  }
  benchmark::DoNotOptimize(scene.checksum());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrepareAndDraw_Baseline_DirectCalls)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
