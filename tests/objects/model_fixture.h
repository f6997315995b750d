// Models without a scene subsystem: a fake scene and camera that record
// what models ask of them, a fake animation with a chosen skeleton, model
// resources whose data is built in the test, and the video details that the
// NPC rule reads.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "geometry/zelk_model.h"
#include "objects/intersection_sphere.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "render/video_system.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/test_support.h"

class FakeSceneCamera : public SceneCamera {
 public:
  FakeSceneCamera() { volume.setupUniform(Matrix34(1.0f), 1000.0f); }
  const Matrix34& transform() const override { return placement; }
  float actionRange() const override { return 5.0f; }
  const Intersection& frustum() const override { return volume; }
  int32_t placementKind() const override { return 0; }
  bool assignedToScreen() const override { return false; }

  Matrix34 placement{1.0f};
  IntersectionSphere volume;
};

class FakeModelScene : public ModelScene {
 public:
  ObjectHandle handle() const override { return ObjectHandle(); }
  const char* name() const override { return "test_scene"; }
  SceneCamera* currentCamera() override { return camera; }
  int32_t lightRule() const override { return rule; }
  bool showsShadowReceivers() const override { return false; }
  bool showsPathGrid() const override { return false; }
  bool addToVisibility(Model& model) override {
    visible.push_back(&model);
    return true;
  }
  void removeFromVisibility(Model& model) override {
    visible.erase(std::remove(visible.begin(), visible.end(), &model), visible.end());
  }
  void markAreaActive(int32_t area) override { activeAreas.push_back(area); }
  bool areaShowsElement(int32_t, int32_t) const override { return true; }
  void addShadowReceiver(ObjectHandle h) override { receivers.push_back(h); }
  void removeShadowReceiver(ObjectHandle h) override { erase(receivers, h); }
  void addShadowCaster(ObjectHandle h) override { casters.push_back(h); }
  void removeShadowCaster(ObjectHandle h) override { erase(casters, h); }
  uint32_t lightPassLimit(int32_t) const override { return 4; }
  Model* findModel(const char* name) override {
    for (Model* model : models) {
      if (std::string(model->instanceName()) == name) return model;
    }
    return nullptr;
  }
  // With `makeObjects` the scene makes small stand-in objects for the
  // particles and lights that models ask for; otherwise it has none.
  GameObject* createParticle(const char* resource, const char* instance, const Vector3& size,
                             const Matrix34&, bool paused) override {
    particleRequests.push_back(std::string(instance) + (paused ? " paused" : " running"));
    if (!makeObjects) return nullptr;
    particles.push_back(std::make_unique<TestObject>(GameObjectType_PARTICLE, resource, instance));
    particleSizes.push_back(size);
    return particles.back().get();
  }
  GameObject* findParticle(const char* name) override {
    for (auto& particle : particles) {
      if (particle->instance == name) return particle.get();
    }
    return nullptr;
  }
  bool removeParticle(GameObject* particle) override { return drop(particles, particle); }
  GameObject* createLight(const char* resource, const char* instance, const Matrix34&) override {
    lightRequests.push_back(std::string(resource) + " as " + instance);
    if (!makeObjects) return nullptr;
    lights.push_back(std::make_unique<TestObject>(GameObjectType_LIGHT, resource, instance));
    return lights.back().get();
  }
  bool deleteLight(GameObject* light) override { return drop(lights, light); }
  bool collectLightsInRange(ModelElement&, std::vector<ObjectHandle>&) override { return false; }

  static bool drop(std::vector<std::unique_ptr<TestObject>>& list, GameObject* object) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->get() != object) continue;
      list.erase(it);
      return true;
    }
    return false;
  }
  static void erase(std::vector<ObjectHandle>& list, ObjectHandle h) {
    list.erase(std::remove(list.begin(), list.end(), h), list.end());
  }

  SceneCamera* camera = nullptr;
  int32_t rule = 1;
  std::vector<Model*> models;
  std::vector<Model*> visible;
  std::vector<int32_t> activeAreas;
  std::vector<ObjectHandle> receivers;
  std::vector<ObjectHandle> casters;
  std::vector<std::string> particleRequests;
  std::vector<std::string> lightRequests;
  bool makeObjects = false;
  std::vector<std::unique_ptr<TestObject>> particles;
  std::vector<Vector3> particleSizes;
  std::vector<std::unique_ptr<TestObject>> lights;
};

// A skeleton of the bones named (sorted as the animation keeps them) and a
// record of what the model asked.
class FakeModelAnimation : public ModelAnimation {
 public:
  explicit FakeModelAnimation(std::vector<std::string> names) : bones(std::move(names)) {
    std::sort(bones.begin(), bones.end());
  }
  int32_t findBone(const char* name) const override {
    auto it = std::lower_bound(bones.begin(), bones.end(), std::string(name));
    return it != bones.end() && *it == name ? int32_t(it - bones.begin()) : -1;
  }
  int32_t boneCount() const override { return int32_t(bones.size()); }
  bool boneMatrix(int32_t bone, Matrix34& out, bool) const override {
    if (bone < 0 || bone >= boneCount()) return false;
    out = Matrix34(1.0f);
    out.t = Vector3(0.0f, float(bone + 1), 0.0f);
    return true;
  }
  bool update(const TimeFrame&, bool) override { return true; }
  bool computePose(const TimeFrame&, bool, bool) override {
    ++poses;
    return true;
  }
  bool prepareLayers() override {
    ++prepared;
    return true;
  }
  bool finishLayers() override {
    ++finished;
    return true;
  }
  bool playSequence(const char* text, int32_t channel, int32_t mode) override {
    played.push_back(std::to_string(channel) + ":" + std::to_string(mode) + ":" + text);
    return playResult;
  }
  bool bindMesh(ZelkMesh&, bool) override { return true; }
  void unbindMesh(ZelkMesh&) override {}
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }

  std::vector<std::string> bones;
  std::vector<std::string> played;
  bool playResult = true;
  int poses = 0;
  int prepared = 0;
  int finished = 0;
};

class ModelTest : public ::testing::Test {
 protected:
  ModelTest() {
    savedVideo = g_video;
    g_video = &video;
    setModelAnimationFactory(&ModelTest::makeAnimation);
    skeleton().clear();
  }
  ~ModelTest() override {
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
    owned.clear();
    for (auto& resource : resources) {
      if (auto* data = dynamic_cast<ZelkModelDefault*>(resource->holder.resource)) data->release();
      resource->holder.release();
    }
    resources.clear();
    setModelAnimationFactory(nullptr);
    g_video = savedVideo;
  }

  // The bones the next models' animations have.
  static std::vector<std::string>& skeleton() {
    static std::vector<std::string> names;
    return names;
  }
  static std::unique_ptr<ModelAnimation> makeAnimation(Model&) {
    return std::make_unique<FakeModelAnimation>(skeleton());
  }

  // A resource whose data holds elements of these names (empty meshes), its
  // header loaded as if read from its file.
  ModelResource& resource(const char* name, const std::vector<std::string>& elementNames) {
    auto resource = std::make_unique<ModelResource>(name);
    auto* data = new ZelkModelDefault();
    for (const std::string& elementName : elementNames) {
      auto element = std::make_unique<ModelElementData>();
      element->name = elementName;
      data->elements.push_back(std::move(element));
    }
    resource->holder.resource = data;
    resource->holder.flags |= ResourceHolderBase::kHeaderLoaded;
    resources.push_back(std::move(resource));
    return *resources.back();
  }

  ZelkModelDefault& dataOf(ModelResource& r) {
    return *dynamic_cast<ZelkModelDefault*>(r.holder.resource);
  }

  // A completed model of the resource in the scene, known to the scene.
  Model* model(ModelResource& r, const char* name, uint32_t creationFlags = 0) {
    Model* m = r.createModel(&scene, name, false);
    if (!m) return nullptr;
    owned.emplace_back(m);
    EXPECT_TRUE(m->createModelObject(Matrix34(1.0f), creationFlags));
    scene.models.push_back(m);
    return m;
  }

  FakeModelAnimation& animationOf(Model& m) {
    return *static_cast<FakeModelAnimation*>(m.animation());
  }

  void setDetails(int32_t details) { video.profile().details = details; }

  RepositoryScope repository;
  VideoSystem video;
  VideoSystem* savedVideo = nullptr;
  FakeModelScene scene;
  std::vector<std::unique_ptr<ModelResource>> resources;
  std::vector<std::unique_ptr<Model>> owned;
};
