// Light objects without a scene subsystem: a light resource holding a
// record built in the test, a scene that knows its lights by name, and an
// application whose light-set mode and camera the test sets.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "geometry/light_resource.h"
#include "geometry/zelk_light.h"
#include "objects/light.h"
#include "objects/light_services.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/test_support.h"

class FakeLightScene : public LightScene {
 public:
  ObjectHandle handle() const override { return owner; }
  int32_t lightSetMode() const override { return mode; }
  GameObject* findLight(const char* name) override {
    for (Light* light : lights) {
      if (std::strcmp(light->instanceName(), name) == 0) return light;
    }
    return nullptr;
  }

  ObjectHandle owner;
  int32_t mode = 1;
  std::vector<Light*> lights;
};

class FakeLightApplication : public LightApplication {
 public:
  int32_t currentLightSetMode() const override { return mode; }
  bool sceneCameraPosition(Vector3& out) const override {
    if (!hasCamera) return false;
    out = camera;
    return true;
  }

  int32_t mode = 1;
  bool hasCamera = false;
  Vector3 camera;
};

class LightTest : public ::testing::Test {
 protected:
  LightTest() { lightServices().application = &application; }
  ~LightTest() override {
    for (auto& light : lights) {
      if (light && light->pushed()) light->pop(false);
    }
    scene.lights.clear();
    lights.clear();
    if (resource) resource->holder.release();
    lightServices().application = nullptr;
  }

  // The resource "crate.lamp" holding a new record of the kind (0 point,
  // 1 directional) with radius 4 (and distance 10).
  ZelkLight& makeRecord(int32_t kind) {
    scene.lights.clear();
    lights.clear();
    resource.reset();
    record.reset(createZelkLight(kind));
    record->name = "lamp";
    record->colour = Vector3(1.0f, 0.5f, 0.25f);
    record->setRadius(4.0f);
    record->setDistance(10.0f);
    resource = std::make_unique<LightResource>("crate.lamp");
    resource->holder.resource = new ModelLightData(*record);
    resource->holder.flags |= ResourceHolderBase::kHeaderLoaded | ResourceHolderBase::kDataInMemory;
    return *record;
  }

  // A light of the resource, known to the scene by its name.
  Light& make(const char* name) {
    Light* light = resource->createLight(&scene, name, false);
    EXPECT_NE(nullptr, light);
    lights.emplace_back(light);
    scene.lights.push_back(light);
    return *light;
  }

  RepositoryScope objects;
  FakeLightScene scene;
  FakeLightApplication application;
  std::unique_ptr<ZelkLight> record;
  std::unique_ptr<LightResource> resource;
  std::vector<std::unique_ptr<Light>> lights;
};
