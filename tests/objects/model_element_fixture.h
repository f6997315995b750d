// Model elements under test: a model made in memory (its data built from a
// list of elements, each with its three meshes) in the fake scene, which has
// its own camera, and a repository for the model's life.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/zelk_mesh.h"
#include "geometry/zelk_mesh_stream.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "tests/objects/model_fakes.h"
#include "tests/objects/test_game_objects.h"

// What one level of detail of a test element holds.
struct LodRecipe {
  std::vector<uint32_t> partTypes;  // one part per material type
  int32_t bones = 0;
  // With streams and indices: a triangle per part, drawable on a device.
  bool drawable = false;
};

struct ElementRecipe {
  std::string name;
  LodRecipe lods[ModelElement::kLods];
  uint32_t flags = 0;  // element data flags
};

inline void fillMesh(ZelkMesh& mesh, const LodRecipe& recipe) {
  for (int32_t b = 0; b < recipe.bones; ++b) {
    MeshBone bone;
    bone.name = "bone" + std::to_string(b);
    bone.paletteSlot = uint32_t(b + 1);
    bone.offset = Matrix34(1.0f);
    bone.bind = Matrix34(1.0f);
    mesh.bones.push_back(bone);
  }
  if (recipe.drawable) {
    mesh.streams.push_back(createMeshStream(4, 3));
    for (int i = 0; i < 3; ++i) {
      mesh.streams.back()->setPosition(i, Vector3(float(i), float(i == 1), 0.0f));
    }
  }
  uint32_t first = 0;
  for (uint32_t type : recipe.partTypes) {
    auto part = std::make_unique<MeshPart>();
    part->material.header.type = type;
    part->box.halfSize = Vector3(1.0f, 2.0f, 3.0f);
    part->box.transform = Matrix34(1.0f);
    if (recipe.drawable) {
      part->range.vertexCount = 3;
      part->range.firstIndex = first;
      part->range.indexCount = 3;
      part->range.triangleCount = 1;
      for (uint32_t i = 0; i < 3; ++i) mesh.indices.push_back(i);
      first += 3;
    }
    mesh.parts.push_back(std::move(part));
  }
  mesh.box.halfSize = Vector3(1.0f, 2.0f, 3.0f);
  mesh.box.transform = Matrix34(1.0f);
  if (recipe.drawable) mesh.flags |= ZelkMesh::kDataLoaded;
}

// The model "crate_1" of resource "crate" in a test scene, its data built
// from the element recipes; the elements are popped before the model goes.
class ModelKit {
 public:
  explicit ModelKit(const std::vector<ElementRecipe>& elements, const char* name = "crate_1")
      : resource("crate") {
    auto made = std::make_unique<ZelkModelDefault>();
    for (const ElementRecipe& recipe : elements) {
      auto element = std::make_unique<ModelElementData>();
      element->name = recipe.name;
      element->flags = recipe.flags;
      for (int lod = 0; lod < ModelElement::kLods; ++lod) {
        fillMesh(element->meshes[lod], recipe.lods[lod]);
      }
      made->elements.push_back(std::move(element));
    }
    data = made.get();
    resource.holder.resource = made.release();
    resource.holder.flags |= ResourceHolderBase::kHeaderLoaded;
    model.reset(new Model(&scene, resource, name));
    model->createModelObject(Matrix34(1.0f), 0);
  }
  ~ModelKit() {
    for (auto& other : others) {
      for (auto& element : other->elements) element->pop(true);
    }
    others.clear();
    for (auto& element : model->elements) element->pop(true);
    model.reset();
    data->deallocate(1);
    data->allocated = false;
    data->release();
  }

  ModelElement& element(size_t i) { return *model->elements.at(i); }

  // A further model of the same data in the scene.
  Model& addModel(const char* name) {
    others.push_back(std::make_unique<Model>(&scene, resource, name));
    others.back()->createModelObject(Matrix34(1.0f), 0);
    return *others.back();
  }

  RepositoryScope repository;
  FakeModelScene scene;
  ModelResource resource;
  ZelkModelDefault* data = nullptr;
  std::unique_ptr<Model> model;
  std::vector<std::unique_ptr<Model>> others;
};
