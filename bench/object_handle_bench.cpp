// Resolving object handles, next to indexing a plain array of the same
// pointers:
//   BM_ResolveHandles           `ObjectHandle::get` for every live handle of
//                               a 10,000-slot table in which every tenth
//                               slot was freed (range tests and the dead
//                               marker comparison), reading one field of
//                               each object
//   BM_ResolveHandles_Baseline_VectorIndex
//                               the same handles used as indices into a
//                               std::vector of the same pointers, unchecked
// Target: within 2x.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "objects/game_object.h"
#include "objects/object_repository.h"

namespace {

class BenchObject : public GameObject {
 public:
  explicit BenchObject(uint32_t value) : GameObject("bench"), value(value) {}
  GameObjectType objectType() const override { return GameObjectType_MODEL; }
  const char* instanceName() const override { return "bench"; }
  ObjectHandle ownerHandle() const override { return ObjectHandle(); }
  bool push() override { return true; }
  bool pop(bool) override { return true; }
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }
  bool validate() override { return true; }
  bool updateStep(const TimeFrame&, uint32_t) override { return true; }
  bool animateStep(const TimeFrame&, uint32_t) override { return true; }
  bool beginFrame(const TimeFrame&, uint32_t) override { return true; }
  bool prepareRender(const TimeFrame&, uint32_t) override { return true; }
  bool refreshLighting() override { return true; }
  bool release() override { return true; }

  uint32_t value;
};

constexpr int kSlots = 10000;

struct Table {
  Table() {
    g_objects = &repository;
    for (int i = 0; i < kSlots; ++i) objects.emplace_back(new BenchObject(uint32_t(i)));
    for (int i = 0; i < kSlots; i += 10) objects[size_t(i)].reset();
    pointers.assign(kSlots, nullptr);
    for (const auto& object : objects) {
      if (!object) continue;
      handles.push_back(object->handle());
      pointers[object->handle().index() - 1] = object.get();
    }
  }
  ~Table() {
    objects.clear();
    g_objects = nullptr;
  }

  ObjectRepository repository;
  std::vector<std::unique_ptr<BenchObject>> objects;
  std::vector<ObjectHandle> handles;
  std::vector<GameObject*> pointers;
};

void BM_ResolveHandles(benchmark::State& state) {
  Table table;
  uint64_t sum = 0;
  for (auto _ : state) {
    for (ObjectHandle handle : table.handles) {
      sum += static_cast<BenchObject*>(handle.get())->value;
    }
    benchmark::DoNotOptimize(sum);
  }
  if (sum == 0) state.SkipWithError("no object was resolved");
  state.SetItemsProcessed(state.iterations() * int64_t(table.handles.size()));
}
BENCHMARK(BM_ResolveHandles);

void BM_ResolveHandles_Baseline_VectorIndex(benchmark::State& state) {
  Table table;
  uint64_t sum = 0;
  for (auto _ : state) {
    for (ObjectHandle handle : table.handles) {
      sum += static_cast<BenchObject*>(table.pointers[handle.index() - 1])->value;
    }
    benchmark::DoNotOptimize(sum);
  }
  if (sum == 0) state.SkipWithError("no object was resolved");
  state.SetItemsProcessed(state.iterations() * int64_t(table.handles.size()));
}
BENCHMARK(BM_ResolveHandles_Baseline_VectorIndex);

}  // namespace
