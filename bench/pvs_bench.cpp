// Recomputing the visibility areas of moving models, next to the same box
// tests in a plain loop:
//   BM_SetAreaState            50 models of six elements move a step and
//                              `PvsObjectRegistry::setAreaState` recomputes
//                              their areas over 30 areas of 4 boxes each
//   BM_SetAreaState_Baseline_BoxLoop
//                              the same moves and the same box tests (each
//                              element against an area's boxes up to the
//                              first hit), the results kept in a flat array
// Target: within 1.3x.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "objects/object_repository.h"
#include "world/pvs_areas.h"

namespace {

constexpr int kModels = 50;
constexpr int kElements = 6;
constexpr int kAreas = 30;
constexpr int kBoxes = 4;

Matrix34 at(float x, float y, float z) {
  Matrix34 m(1.0f);
  m.t = Vector3(x, y, z);
  return m;
}

struct Crowd {
  Crowd() : resource("crate") {
    previousObjects = g_objects;
    g_objects = &objects;
    auto made = std::make_unique<ZelkModelDefault>();
    for (int e = 0; e < kElements; ++e) made->elements.push_back(std::make_unique<ModelElementData>());
    data = made.get();
    resource.holder.resource = made.release();
    resource.holder.flags |= ResourceHolderBase::kHeaderLoaded | ResourceHolderBase::kAllocated;
    // Areas in a row along x, 10 apart, each of four boxes 4 wide.
    for (int a = 0; a < kAreas; ++a) {
      PvsAreaSet& area = pvs.addArea();
      for (int b = 0; b < kBoxes; ++b) {
        IntersectionOBBox box;
        box.setupHalfSizes(at(float(a * 10 + b * 2), 0.0f, float(b % 2) * 3.0f),
                           Vector3(2.0f, 2.0f, 2.0f));
        area.boxes.push_back(box);
      }
    }
    for (int n = 0; n < kModels; ++n) {
      models.push_back(std::make_unique<Model>(nullptr, resource, "walker"));
      Model& m = *models.back();
      m.buildElements(kElements);
      place(m, n, 0);
      pvs.registry().add(m);
    }
  }
  ~Crowd() {
    pvs.free();
    models.clear();
    objects.releaseAll();
    resource.holder.flags &= ~ResourceHolderBase::kAllocated;
    data->release();
    g_objects = previousObjects;
  }
  // The model's elements spread around its position at this step.
  void place(Model& m, int n, int step) {
    const float x = float((n * 37 + step * 3) % (kAreas * 10));
    for (int e = 0; e < kElements; ++e) {
      m.elements[size_t(e)]->current().box.setupHalfSizes(
          at(x + float(e), 0.0f, float(e % 3)), Vector3(0.5f, 0.5f, 0.5f));
    }
  }

  ObjectRepository objects;
  ObjectRepository* previousObjects = nullptr;
  ModelResource resource;
  ZelkModelDefault* data = nullptr;
  PvsAreas pvs;
  std::vector<std::unique_ptr<Model>> models;
};

void BM_SetAreaState(benchmark::State& state) {
  Crowd crowd;
  int step = 0;
  for (auto _ : state) {
    ++step;
    for (int n = 0; n < kModels; ++n) {
      Model& m = *crowd.models[size_t(n)];
      crowd.place(m, n, step);
      crowd.pvs.registry().setAreaState(m.areaIndex, false);
    }
    benchmark::DoNotOptimize(crowd.pvs.registry().entry(0)->elements[0].areas.count());
  }
  state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_SetAreaState)->Unit(benchmark::kMicrosecond);

void BM_SetAreaState_Baseline_BoxLoop(benchmark::State& state) {
  Crowd crowd;
  std::vector<uint8_t> inArea(size_t(kModels * kElements * kAreas), 0);
  int step = 0;
  for (auto _ : state) {
    ++step;
    for (int n = 0; n < kModels; ++n) {
      Model& m = *crowd.models[size_t(n)];
      crowd.place(m, n, step);
      for (int a = 0; a < kAreas; ++a) {
        const PvsAreaSet& area = crowd.pvs.area(a);
        for (int e = 0; e < kElements; ++e) {
          const IntersectionOBBox& bounds = m.elements[size_t(e)]->current().box;
          bool hit = false;
          for (const IntersectionOBBox& box : area.boxes) {
            if ((hit = box.intersects(&bounds))) break;
          }
          inArea[size_t((n * kElements + e) * kAreas + a)] = hit ? 1 : 0;
        }
      }
    }
    benchmark::DoNotOptimize(inArea.data());
  }
  state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_SetAreaState_Baseline_BoxLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
