// The scene and camera that models meet in tests: they answer what the test
// sets and record what models ask of them.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "objects/intersection.h"
#include "objects/model.h"
#include "objects/model_services.h"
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

// By default a camera off the screen that sees everything.
class FakeSceneCamera : public SceneCameraView {
 public:
  const Matrix34& transform() const override { return placement; }
  float actionRange() const override { return range; }
  const Intersection& frustum() const override { return volume; }
  int32_t placementKind() const override { return kind; }
  bool assignedToScreen() const override { return onScreen; }
  bool areaAccepts(const Intersection&) const override { return areaAccept; }

  Matrix34 placement{1.0f};
  AnswerVolume volume;
  float range = 10.0f;
  int32_t kind = 0;
  bool onScreen = false;
  bool areaAccept = true;
};

class FakeModelScene : public ModelScene {
 public:
  FakeModelScene() = default;
  // `camera` may point at `ownCamera`: a copy would point at the original's.
  FakeModelScene(const FakeModelScene&) = delete;
  FakeModelScene& operator=(const FakeModelScene&) = delete;

  ObjectHandle handle() const override { return ObjectHandle(); }
  const char* name() const override { return "test_scene"; }
  SceneCameraView* currentCamera() override { return camera; }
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
  // Without a list every area shows every element; with one, an element
  // shows where its entry is set.
  bool areaShowsElement(int32_t, int32_t element) const override {
    if (areaElements.empty()) return true;
    return element >= 0 && element < int32_t(areaElements.size()) &&
           areaElements[size_t(element)];
  }
  void addShadowReceiver(ObjectHandle h) override { receivers.push_back(h); }
  void removeShadowReceiver(ObjectHandle h) override { erase(receivers, h); }
  void addShadowCaster(ObjectHandle h) override { casters.push_back(h); }
  void removeShadowCaster(ObjectHandle h) override { erase(casters, h); }
  uint32_t lightPassLimit(int32_t) const override { return passLimit; }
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

  FakeSceneCamera ownCamera;
  SceneCameraView* camera = &ownCamera;  // null: the scene has no current camera
  int32_t rule = 1;
  std::vector<bool> areaElements;
  uint32_t passLimit = 8;
  std::vector<Model*> models;  // what findModel knows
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
