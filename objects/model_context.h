// The render context of a model resource: the models of the resource that
// are pushed, turned each frame into draw entries of the render lists (one
// run per part, element and level, instancing groups as one entry each),
// and drawn back from those entries, into the depth pass and into the
// top-down area pass.
#pragma once

#include <cstdint>

#include "core/grow_array.h"
#include "core/vector3.h"
#include "render/object_context.h"

class Model;
class ModelElement;
struct ModelElementPart;
class ModelResource;
class ZelkModelDefault;

class ModelContext : public ObjectContext {
 public:
  // The squared distance a run starts from; nothing farther lowers it.
  static constexpr float kFarthest = 10000.0f;
  // The key and row of a shadow-receiver entry.
  static constexpr int32_t kReceiverKey = 100;

  // One candidate of a run before it is filed (16 bytes).
  struct Candidate {
    int32_t row;
    int32_t key;
    int32_t instance;
    float distance;
  };

  ModelContext(RenderObjectLink* link, ModelResource& resource)
      : ObjectContext(link), resource(resource) {}
  ~ModelContext() override;

  ObjectContextKind contextKind() const override { return ObjectContextKind_MODEL; }
  void collect(const Matrix34& camera) override;
  // Every instance updates its render state; true when one is to be drawn.
  bool updateInstances() override;
  int32_t renderRange(RenderDrawBucket& bucket, int32_t index, int32_t step) override;
  bool renderDepthPass() override;
  bool renderShadowPass(float x, float z, float a) override;
  // Reports the models still registered.
  bool checkReleased() override;

  // Removes the model by moving the last entry into its place; false when
  // it is not there.
  bool removeInstance(Model* model);

  // The squared distance from `eye` to the part's bounding sphere, less its
  // squared radius, never below 0.
  static float partDistance(const ModelElementPart& part, const Vector3& eye);

  ModelResource& resource;
  GrowArray<Model*> instances;

 private:
  // Loads and allocates the resource as far as needed; its model data when
  // it can be drawn, else null.
  ZelkModelDefault* readyData();
  // The part of element j, level i, part k of instance n that passes the
  // part test (its candidate's row and key), or null.
  ModelElementPart* filedPart(Model* model, int32_t j, int32_t i, int32_t k, int32_t& row,
                              int32_t& key) const;
  // Candidates of one run, then filed with the run's nearest distance.
  void collectGroups(const ZelkModelDefault& data, const Vector3& eye, int32_t i, int32_t j,
                     int32_t k);
  void collectPlain(const Vector3& eye, int32_t i, int32_t j, int32_t k);
  void collectWhole(const Vector3& eye, int32_t i, int32_t j);
  void collectReceivers();
  void fileRun(int32_t j, int32_t k, int32_t i, float nearest);
};

// The candidate list every model context shares; emptied before each run,
// kept for the whole process.
class ModelContextCandidates {
 public:
  void clear() { m_used = 0; }
  bool add(const ModelContext::Candidate& candidate);
  int32_t count() const { return m_used; }
  const ModelContext::Candidate& operator[](int32_t i) const { return m_items[i]; }

  static ModelContextCandidates& shared();

 private:
  GrowArray<ModelContext::Candidate> m_items;
  int32_t m_used = 0;
};
