// The render context of a model resource: the models of the resource that
// are pushed, as the render lists see them. This one only keeps the
// instance list; it files no draw entries yet.
#pragma once

#include <cstdint>

#include "core/grow_array.h"
#include "render/object_context.h"

class Model;
class ModelResource;

class ModelContext : public ObjectContext {
 public:
  ModelContext(RenderObjectLink* link, ModelResource& resource)
      : ObjectContext(link), resource(resource) {}

  ObjectContextKind contextKind() const override { return ObjectContextKind_MODEL; }
  void collect(const Matrix34& camera) override { (void)camera; }
  bool updateInstances() override { return false; }
  // Reports the models still registered.
  bool checkReleased() override;

  // Removes the model by moving the last entry into its place; false when
  // it is not there.
  bool removeInstance(Model* model);

  ModelResource& resource;
  GrowArray<Model*> instances;
};
