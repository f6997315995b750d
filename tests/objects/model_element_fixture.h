// Model elements under test: a model made in memory (its data built from a
// list of elements, each with its three meshes), a scene and a camera that
// answer what the test sets, and a repository for the model's life.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/zelk_mesh.h"
#include "geometry/zelk_mesh_stream.h"
#include "geometry/zelk_model.h"
#include "objects/intersection.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "tests/objects/test_game_objects.h"

// A volume that accepts every other volume or none.
class AnswerVolume : public Intersection {
 public:
  IntersectionType type() const override { return IntersectionType_SPHERE; }
  bool intersects(const Intersection*) const override { return accept; }
  void setTransform(const Matrix34&) override {}
  void setupUniform(const Matrix34&, float) override {}
  void setupHalfSizes(const Matrix34&, const Vector3&) override {}
  const Matrix34& transform() const override { return placement; }
  float radius() const override { return 0.0f; }
  int32_t save(DataStream&) const override { return 0; }
  int32_t load(DataStream&) override { return 0; }

  bool accept = true;
  Matrix34 placement{1.0f};
};

class TestSceneCamera : public SceneCamera {
 public:
  const Matrix34& transform() const override { return placement; }
  float actionRange() const override { return 10.0f; }
  const Intersection& frustum() const override { return volume; }
  int32_t placementKind() const override { return 10; }
  bool assignedToScreen() const override { return onScreen; }
  bool areaAccepts(const Intersection&) const override { return areaAccept; }

  Matrix34 placement{1.0f};
  AnswerVolume volume;
  bool onScreen = false;
  bool areaAccept = true;
};

class TestModelScene : public ModelScene {
 public:
  ObjectHandle handle() const override { return ObjectHandle(); }
  const char* name() const override { return "scene"; }
  SceneCamera* currentCamera() override { return hasCamera ? &camera : nullptr; }
  int32_t lightRule() const override { return 1; }
  bool showsShadowReceivers() const override { return false; }
  bool showsPathGrid() const override { return false; }
  bool addToVisibility(Model&) override { return true; }
  void removeFromVisibility(Model&) override {}
  void markAreaActive(int32_t) override {}
  bool areaShowsElement(int32_t, int32_t element) const override {
    return element < int32_t(areaElements.size()) && areaElements[size_t(element)];
  }
  void addShadowReceiver(ObjectHandle) override {}
  void removeShadowReceiver(ObjectHandle) override {}
  void addShadowCaster(ObjectHandle) override {}
  void removeShadowCaster(ObjectHandle) override {}
  uint32_t lightPassLimit(int32_t) const override { return passLimit; }
  Model* findModel(const char*) override { return nullptr; }
  GameObject* createParticle(const char*, const char*, const Vector3&, const Matrix34&,
                             bool) override {
    return nullptr;
  }
  GameObject* findParticle(const char*) override { return nullptr; }
  bool removeParticle(GameObject*) override { return false; }
  GameObject* createLight(const char*, const char*, const Matrix34&) override { return nullptr; }
  bool deleteLight(GameObject*) override { return false; }
  bool collectLightsInRange(ModelElement&, std::vector<ObjectHandle>&) override { return false; }

  TestSceneCamera camera;
  bool hasCamera = true;
  std::vector<bool> areaElements;
  uint32_t passLimit = 8;
};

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
  TestModelScene scene;
  ModelResource resource;
  ZelkModelDefault* data = nullptr;
  std::unique_ptr<Model> model;
  std::vector<std::unique_ptr<Model>> others;
};
