// The model render context's collection next to a plain sort of the entries
// it files:
//   BM_ModelContextCollect   `ModelContext::collect` for 200 instances of a
//                            model of one element with four parts (800
//                            entries into emptied buckets, each part under
//                            its own key)
//   BM_SortSameEntries       the same 800 entries, copied from their filing
//                            order and ordered by `std::sort` on (row, key,
//                            sort distance)
//   BM_FileSameEntries_Floor the same 800 entries, made before the run in
//                            the context's order, filed one at a time as
//                            the render lists must file them: bisection on
//                            the sort distance in steps of 1/10000, then
//                            the entries behind moved up by one, into four
//                            plain arrays (one per key); the floor of the
//                            collection's required work
// Target: the collection within 2x of the sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "geometry/zelk_mesh.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_context.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "objects/object_repository.h"
#include "render/render_lists.h"

namespace {

constexpr int kInstances = 200;
constexpr int kParts = 4;

struct Crowd {
  Crowd() : resource("crate") {
    previousObjects = g_objects;
    g_objects = &objects;
    g_renderLists = &lists;
    auto made = std::make_unique<ZelkModelDefault>();
    auto element = std::make_unique<ModelElementData>();
    element->name = "box";
    for (ZelkMesh& mesh : element->meshes) {
      for (int k = 0; k < kParts; ++k) mesh.parts.push_back(std::make_unique<MeshPart>());
    }
    made->elements.push_back(std::move(element));
    data = made.get();
    resource.holder.resource = made.release();
    resource.holder.flags |= ResourceHolderBase::kHeaderLoaded | ResourceHolderBase::kAllocated;
    resource.link.setName("crate");
    context = new ModelContext(&resource.link, resource);
    resource.link.attach(context);
    for (int n = 0; n < kInstances; ++n) {
      models.push_back(std::make_unique<Model>(nullptr, resource, "crate_n"));
      Model& m = *models.back();
      m.buildElements(1);
      m.flags |= Model::kShown | Model::kPresent | Model::kVisible | Model::kForceVisible;
      ModelElement& e = *m.elements.at(0);
      e.flags |= ModelElement::kVisible | ModelElement::kPushed;
      Matrix34 at(1.0f);
      // Scattered distances, so that the buckets' bisection has work.
      at.t = Vector3(float((n * 37) % 101), 0.0f, float((n * 53) % 89));
      for (int k = 0; k < kParts; ++k) {
        auto part = std::make_unique<ModelElementPart>();
        part->material.header.opacity = 1.0f;
        part->material.stateCounter = k;
        part->material.blendActive = k & 1;
        part->box.setupUniform(at, 0.5f);
        e.lods[0].materials.push_back(std::move(part));
      }
      context->instances.append(&m);
    }
    resource.link.prepareFrame(camera);
  }
  ~Crowd() {
    for (auto& m : models) {
      for (auto& e : m->elements) {
        for (ModelElementLod& lod : e->lods) lod.materials.clear();
        e->flags &= ~ModelElement::kPushed;
      }
    }
    context->instances.release();
    resource.link.detach();
    models.clear();
    objects.releaseAll();
    resource.holder.flags &= ~ResourceHolderBase::kAllocated;
    data->release();
    g_renderLists = nullptr;
    g_objects = previousObjects;
  }
  void collect() {
    for (RenderDrawRow& row : lists.rows) emptyDrawBuckets(row);
    context->collect(camera);
  }

  ObjectRepository objects;
  ObjectRepository* previousObjects = nullptr;
  RenderLists lists;
  ModelResource resource;
  ZelkModelDefault* data = nullptr;
  ModelContext* context = nullptr;
  Matrix34 camera{1.0f};
  std::vector<std::unique_ptr<Model>> models;
};

struct Filed {
  int32_t row;
  int32_t key;
  RenderDrawEntry entry;
};

void BM_ModelContextCollect(benchmark::State& state) {
  Crowd crowd;
  for (auto _ : state) {
    crowd.collect();
    benchmark::DoNotOptimize(crowd.lists.rows[1].count());
  }
  int64_t entries = 0;
  for (const RenderDrawRow& row : crowd.lists.rows) {
    for (const RenderDrawBucket& b : row) entries += b.count;
  }
  state.counters["entries"] = double(entries);
  state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_ModelContextCollect)->Unit(benchmark::kMicrosecond);

// The entries in the order the context makes them: by part, then by
// instance, each with its own distance as the sort distance.
std::vector<Filed> sameEntries() {
  std::vector<Filed> filed;
  Crowd crowd;
  for (int k = 0; k < kParts; ++k) {
    for (int n = 0; n < kInstances; ++n) {
      const ModelElementPart& part = *crowd.models[size_t(n)]->elements[0]->lods[0].materials[size_t(k)];
      const float d = ModelContext::partDistance(part, crowd.camera.t);
      filed.push_back({k & 1, k, RenderDrawEntry{&crowd.resource.link, n, {0, k, 0}, d, d}});
    }
  }
  return filed;
}

void BM_SortSameEntries(benchmark::State& state) {
  const std::vector<Filed> filed = sameEntries();
  std::vector<Filed> work;
  for (auto _ : state) {
    work = filed;
    std::sort(work.begin(), work.end(), [](const Filed& a, const Filed& b) {
      if (a.row != b.row) return a.row < b.row;
      if (a.key != b.key) return a.key < b.key;
      return a.entry.sortDistance < b.entry.sortDistance;
    });
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(filed.size()));
}
BENCHMARK(BM_SortSameEntries)->Unit(benchmark::kMicrosecond);

void BM_FileSameEntries_Floor(benchmark::State& state) {
  const std::vector<Filed> filed = sameEntries();
  std::vector<RenderDrawEntry> buckets[kParts];
  for (auto& b : buckets) b.reserve(kInstances);
  for (auto _ : state) {
    for (auto& b : buckets) b.clear();
    for (const Filed& f : filed) {
      std::vector<RenderDrawEntry>& bucket = buckets[f.key];
      size_t low = 0, high = bucket.size();
      while (low < high) {
        const size_t probe = low + (high - low) / 2;
        const double steps = double(bucket[probe].sortDistance - f.entry.sortDistance) * 10000.0;
        const int32_t s = int32_t(steps);
        if (s == 0) {
          low = probe;
          break;
        }
        if (s > 0) {
          high = probe;
        } else {
          low = probe + 1;
        }
      }
      bucket.insert(bucket.begin() + std::ptrdiff_t(low), f.entry);
    }
    benchmark::DoNotOptimize(buckets[1].data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(filed.size()));
}
BENCHMARK(BM_FileSameEntries_Floor)->Unit(benchmark::kMicrosecond);

}  // namespace
