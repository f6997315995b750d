// What the particle object tests share: a scene that gives its handle, its
// camera, its particles by name and a visibility registry that records what
// it is asked; world effects that record sounds and answer waypoints and the
// screen test; and particle resources whose effect data is built in memory
// (flat curves, a set number of layers), in a fresh object repository.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/random.h"
#include "objects/particle.h"
#include "objects/particle_random.h"
#include "objects/particle_resource.h"
#include "objects/particle_scene.h"
#include "objects/particle_settings.h"
#include "objects/world_effects.h"
#include "objects/zelk_particle_data.h"
#include "render/video_system.h"
#include "tests/objects/particle_layer_fixture.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/test_streams.h"

class FakeParticleScene : public ParticleScene {
 public:
  // `self` is the game object whose handle the scene gives.
  explicit FakeParticleScene(GameObject* self) : m_self(self) {}

  ObjectHandle handle() const override { return m_self ? m_self->handle() : ObjectHandle(); }
  SceneCameraView* currentCamera() override { return camera; }
  GameObject* findParticle(const char* name) override {
    auto at = particles.find(name ? name : "");
    return at == particles.end() ? nullptr : at->second;
  }

  // Each entry takes the next index; `refuseAdd` leaves the index as it is.
  bool addParticleToVisibility(Particle& particle) override {
    calls.push_back(std::string("add ") + particle.instanceName());
    if (refuseAdd) return false;
    particle.visibilityIndex = nextIndex++;
    entries.insert(particle.visibilityIndex);
    return true;
  }
  void removeParticleFromVisibility(Particle& particle) override {
    calls.push_back(std::string("remove ") + particle.instanceName());
    entries.erase(particle.visibilityIndex);
  }
  void setParticleAreaState(int32_t index, int32_t value) override {
    calls.push_back("area " + std::to_string(index) + " " + std::to_string(value));
  }
  bool particleLayerInVisibleArea(int32_t index, int32_t layer) const override {
    return hiddenLayers.count({index, layer}) == 0;
  }

  SceneCameraView* camera = nullptr;
  std::map<std::string, GameObject*> particles;
  bool refuseAdd = false;
  int32_t nextIndex = 0;
  std::set<int32_t> entries;
  // Registry records that say "not in a visible area".
  std::set<std::pair<int32_t, int32_t>> hiddenLayers;
  std::vector<std::string> calls;

 private:
  GameObject* m_self;
};

class RecordingWorldEffects : public WorldEffects {
 public:
  struct Sound {
    std::string name;
    Vector3 position;
    uintptr_t tag;
    float volume;  // global sounds; -1 for 3D sounds
  };

  bool freeCameraView() const override { return freeCamera; }
  bool isObjectAllowedOnScreen(const GameObject& object) const override {
    return hidden.count(object.instanceName()) == 0;
  }
  bool findPointWaypoint(const char* name, Matrix34& out) override {
    auto at = waypoints.find(name);
    if (at == waypoints.end()) return false;
    out = at->second;
    return true;
  }
  bool play3dSound(const char* name, const Vector3& position, uintptr_t tag) override {
    sounds.push_back({name, position, tag, -1.0f});
    return true;
  }
  bool playGlobalSound(const char* name, float volume) override {
    sounds.push_back({name, Vector3(), 0, volume});
    return true;
  }

  bool freeCamera = false;
  std::set<std::string> hidden;
  std::map<std::string, Matrix34> waypoints;
  std::vector<Sound> sounds;
};

// Fills a layer description so that it emits `perCycle` particles evenly
// over a looping one-second cycle; they live `lifetime` seconds and move
// along x at `speed` units a second.
inline void fillEmittingLayer(ParticleLayerData& l, const std::string& name, double perCycle,
                              double lifetime, double speed) {
  l.emitter.name = name;
  l.emitter.period = 1.0f;
  l.emitter.loop = 1;
  rampCurve(l.emitter.emissionA, 0.0, perCycle);
  rampCurve(l.emitter.emissionB, 0.0, perCycle);
  fillCurve(l.emitter.lifetimeLow, lifetime);
  fillCurve(l.emitter.lifetimeHigh, lifetime);
  fillCurve(l.emitter.velocity[0], speed);
  fillCurve(l.emitter.sizeScaleLow, 1.0);
  fillCurve(l.emitter.sizeScaleHigh, 1.0);
  fillCurve(l.particles.lifeCurves[ParticleLifeCurve_Size], 0.1);
  for (int c : {ParticleLifeCurve_Red, ParticleLifeCurve_Green, ParticleLifeCurve_Blue,
                ParticleLifeCurve_Alpha}) {
    fillCurve(l.particles.lifeCurves[c], 1.0);
  }
  for (float& m : l.colourMultiplier) m = 1.0f;
  l.timeScale = 1.0f;
  l.scale = 1.0f;
  l.maximumParticles = 100;
  l.worldSpace = 1;
}

class ParticleObjectTest : public ::testing::Test {
 protected:
  ParticleObjectTest()
      : sceneObject(new TestObject(GameObjectType_SCENE, "scene", "test_scene")),
        scene(sceneObject) {
    programRandom().seed(MersenneTwister::kStartSeed);
    runtimeRandom().seed(RuntimeRandom::kStartSeed);
    particleSettings() = ParticleSettings();
    savedVideo = g_video;
    g_video = &video;
    setWorldEffects(&effects);
    camera.placement.t = Vector3(0.0f, 0.0f, 0.0f);
    scene.camera = &camera;
    at.t = Vector3(0.0f, 0.0f, -10.0f);
  }
  ~ParticleObjectTest() override {
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
    owned.clear();
    for (auto& r : resources) r->holder.release();
    resources.clear();
    delete sceneObject;
    setWorldEffects(nullptr);
    g_video = savedVideo;
    particleSettings() = ParticleSettings();
  }

  // A resource whose header is loaded with an effect of `layerCount`
  // emitting layers ("<name>_<i>") and the given start sound.
  ParticleResource& resource(const char* name, int layerCount = 1, const char* sound = "",
                             double perCycle = 10.0, double lifetime = 100.0,
                             double speed = 1.0) {
    auto data = std::make_unique<ZelkParticleData>();
    data->kind = ParticleEffectKind_System;
    data->name = name;
    data->soundName = sound;
    for (int i = 0; i < layerCount; ++i) {
      data->layers.push_back(std::make_unique<ParticleLayerData>());
      fillEmittingLayer(*data->layers.back(), std::string(name) + "_" + std::to_string(i),
                        perCycle, lifetime, speed);
    }
    auto r = std::make_unique<ParticleResource>(name);
    r->holder.resource = data.release();
    r->holder.flags |= ResourceHolderBase::kHeaderLoaded;
    resources.push_back(std::move(r));
    return *resources.back();
  }

  static ZelkParticleData& effect(ParticleResource& r) { return *r.data(); }

  // A scene particle of the resource, placed at `at` and scaled 1, not
  // pushed. A null name gives an automatic name.
  Particle& sceneParticle(ParticleResource& r, const char* name) {
    Particle* p = r.createParticle(&scene, name, name == nullptr);
    owned.emplace_back(p);
    p->placeAt(at, false);
    p->setScale(Vector3(1.0f, 1.0f, 1.0f));
    scene.particles[p->instanceName()] = p;
    return *p;
  }

  Particle& interfaceParticle(ParticleResource& r, const char* name) {
    Particle* p = r.createDetachedParticle(name, false);
    owned.emplace_back(p);
    p->placeAt(at, false);
    p->setScale(Vector3(1.0f, 1.0f, 1.0f));
    return *p;
  }

  // One frame as the scene and the render context run it.
  static bool runFrame(Particle& p, double dt) {
    TimeFrame frame = frameAt(10.0);
    frame.setDeltas(dt);
    p.beginFrame(frame, 0);
    p.testVisibility();
    return p.prepareRender(frame, 0);
  }
  static void runFrames(Particle& p, double dt, int frames) {
    for (int i = 0; i < frames; ++i) runFrame(p, dt);
  }

  static int32_t pointCount(Particle& p) {
    int32_t count = 0;
    for (auto& layer : p.layers) count += layer->points.count();
    return count;
  }

  RepositoryScope repository;
  TestObject* sceneObject;
  FakeParticleScene scene;
  TestParticleCamera camera;
  RecordingWorldEffects effects;
  VideoSystem video;
  VideoSystem* savedVideo = nullptr;
  Matrix34 at{1.0f};
  std::vector<std::unique_ptr<ParticleResource>> resources;
  std::vector<std::unique_ptr<Particle>> owned;
};
