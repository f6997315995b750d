// A scene's motion and animation step over the content of a busy scene,
// next to the same object calls made through a plain vector of pointers:
//   BM_ScenePhases_MotionAndAnimation
//                               Scene::updateMotion then updateAnimation
//                               over 500 models, 200 particles and 100
//                               lights: the stagger advance, per list the
//                               handle resolution, the link test and the
//                               mask of every entry, the unlinked and the
//                               linked pass and the deletion scans
//   BM_ScenePhases_Baseline_PointerLoop
//                               updateStep then animateStep of the same
//                               objects, with the masks the scene gives
//                               them, through a std::vector<GameObject*>
// The objects are real: models of a two-element model data, running
// particles of a one-layer effect and point lights, made by the scene from
// resources entered in the render core's managers as if their headers had
// been read. Target: within 1.5x.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/game_time.h"
#include "core/path_table.h"
#include "geometry/light_resource.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_mesh.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_resource.h"
#include "objects/particle_resource.h"
#include "objects/zelk_particle_data.h"
#include "render/render_core.h"
#include "render/render_resources.h"
#include "tests/support/particle_layers.h"
#include "world/scene.h"

namespace {

constexpr int kModels = 500;
constexpr int kParticles = 200;
constexpr int kLights = 100;

Matrix34 at(float x, float y, float z) {
  Matrix34 m(1.0f);
  m.t = Vector3(x, y, z);
  return m;
}

// An application (its managers and connections, no window) holding one
// scene with the content.
struct World {
  World() {
    // "crate": two elements, their meshes empty.
    auto crate = std::make_unique<ZelkModelDefault>();
    for (const char* name : {"box", "lid"}) {
      auto element = std::make_unique<ModelElementData>();
      element->name = name;
      for (ZelkMesh& mesh : element->meshes) mesh.flags |= ZelkMesh::kEmptyOrBad;
      crate->elements.push_back(std::move(element));
    }
    auto* model = new ModelResource("crate");
    model->holder.resource = crate.release();
    model->holder.flags |= ResourceHolderBase::kHeaderLoaded;
    if (!g_renderCore->modelData().insert(model)) delete model;

    auto* effect = new ZelkParticleData();
    effect->name = "sparks";
    effect->layers.push_back(particle_layers::makeLooping("sparks0", 16));
    auto* particle = new ParticleResource("sparks");
    particle->holder.resource = effect;
    particle->holder.flags |= ResourceHolderBase::kHeaderLoaded;
    if (!g_renderCore->particleData().insert(particle)) delete particle;

    lamp.reset(createZelkLight(0));
    lamp->name = "lamp";
    lamp->setRadius(4.0f);
    registerModelLight(g_renderCore->lightData(), "bench.lamp", *lamp);

    scene = std::make_unique<Scene>("bench");
    for (int i = 0; i < kModels; ++i) {
      const std::string name = "crate_" + std::to_string(i);
      Model* made = scene->createModel("crate", name.c_str(), at(float(i % 25), 0.0f,
                                                                   float(i / 25)), 0);
      if (!made) continue;
      made->flags |= Model::kVisible;
      models.push_back(made);
    }
    for (int i = 0; i < kParticles; ++i) {
      const std::string name = "sparks_" + std::to_string(i);
      GameObject* made = scene->createParticle("sparks", name.c_str(), Vector3(1.0f, 1.0f, 1.0f),
                                               at(float(i % 20), 1.0f, float(i / 20)), false);
      if (made) particles.push_back(made);
    }
    for (int i = 0; i < kLights; ++i) {
      const std::string name = "lamp_" + std::to_string(i);
      GameObject* made =
          scene->createLight("bench.lamp", name.c_str(), at(float(i % 10) * 2.5f, 3.0f,
                                                            float(i / 10) * 2.5f));
      if (made) lights.push_back(made);
    }
  }
  ~World() {
    scene->release();
    scene.reset();
    unregisterModelLight(g_renderCore->lightData(), "bench.lamp", *lamp);
  }

  bool complete() const {
    return models.size() == size_t(kModels) && particles.size() == size_t(kParticles) &&
           lights.size() == size_t(kLights);
  }

  Application app;
  std::unique_ptr<ZelkLight> lamp;
  std::unique_ptr<Scene> scene;
  std::vector<Model*> models;
  std::vector<GameObject*> particles;
  std::vector<GameObject*> lights;
};

void BM_ScenePhases_MotionAndAnimation(benchmark::State& state) {
  World world;
  if (!world.complete()) {
    state.SkipWithError("the scene did not make its content");
    return;
  }
  TimeFrame frame;
  for (auto _ : state) {
    world.scene->updateMotion(frame, 0);
    world.scene->updateAnimation(frame, 0);
  }
  state.SetItemsProcessed(state.iterations() * (kModels + kParticles + kLights));
}
BENCHMARK(BM_ScenePhases_MotionAndAnimation);

void BM_ScenePhases_Baseline_PointerLoop(benchmark::State& state) {
  World world;
  if (!world.complete()) {
    state.SkipWithError("the scene did not make its content");
    return;
  }
  std::vector<GameObject*> models(world.models.begin(), world.models.end());
  std::vector<GameObject*> others(world.lights);
  others.insert(others.end(), world.particles.begin(), world.particles.end());
  TimeFrame frame;
  // The models' masks as the scene gives them: bits 0 and 3 staggered over
  // 40 steps, bit 1 at every step while the video profile has reflections
  // (the scene sets the periods at its first motion step).
  world.scene->updateMotion(frame, 0);
  const SceneStagger* stagger = world.scene->staggers().of(GameObjectType_MODEL);
  const uint32_t always = stagger && stagger->pairs[1].period == 1 ? 2u : 0u;
  const size_t period = size_t(SceneStaggers::kModelPeriod);
  size_t counter = 0;
  for (auto _ : state) {
    counter = (counter + 1) % period;
    size_t due = counter;
    for (size_t i = 0; i < models.size(); ++i) {
      const uint32_t mask = i == due ? (due += period, always | 9u) : always;
      models[i]->updateStep(frame, mask);
    }
    for (GameObject* object : others) object->updateStep(frame, 0);
    due = counter;
    for (size_t i = 0; i < models.size(); ++i) {
      const uint32_t mask = i == due ? (due += period, always | 9u) : always;
      models[i]->animateStep(frame, mask);
    }
    for (GameObject* object : others) object->animateStep(frame, 0);
  }
  state.SetItemsProcessed(state.iterations() * (kModels + kParticles + kLights));
}
BENCHMARK(BM_ScenePhases_Baseline_PointerLoop);

}  // namespace
