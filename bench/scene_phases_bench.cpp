// A scene's motion and animation step over 800 objects, next to the same
// calls made through a plain vector of pointers:
//   BM_ScenePhases_MotionAndAnimation
//                               Scene::updateMotion then updateAnimation:
//                               the stagger advance, per list the handle
//                               resolution, the link test and the mask of
//                               every entry, the unlinked and the linked
//                               pass, the camera update and the deletion
//                               scans
//   BM_ScenePhases_Baseline_PointerLoop
//                               updateStep then animateStep of every object
//                               through a std::vector<GameObject*>
// The objects are 500, 200 and 100 trivial ones (as many as the models,
// particles and lights of a busy scene) held in the scene's sound lists,
// which the phases walk exactly like the model, particle and light lists;
// real models would need their data files and measure their own work.
// Target: within 1.5x.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/game_time.h"
#include "objects/object_repository.h"
#include "world/scene.h"
#include "world/scene_services.h"

namespace {

class BenchSound : public SceneSound {
 public:
  BenchSound() : SceneSound("bench") {}
  const char* instanceName() const override { return "bench"; }
  ObjectHandle ownerHandle() const override { return ObjectHandle(); }
  bool push() override { return true; }
  bool pop(bool) override { return true; }
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }
  bool validate() override { return true; }
  bool updateStep(const TimeFrame&, uint32_t mask) override {
    steps += 1 + (mask & 1u);
    return true;
  }
  bool animateStep(const TimeFrame&, uint32_t mask) override {
    steps += 1 + (mask & 8u);
    return true;
  }
  bool beginFrame(const TimeFrame&, uint32_t) override { return true; }
  bool prepareRender(const TimeFrame&, uint32_t) override { return true; }
  bool refreshLighting() override { return true; }
  bool release() override { return true; }
  void stop(bool) override {}
  bool reapplyVolume() override { return true; }
  bool restore(const TimeFrame&) override { return true; }

  uint64_t steps = 0;
};

class BenchSoundMaker : public SceneSoundMaker {
 public:
  bool isAudible() const override { return false; }
  SceneSound* createSound(int32_t, const char*, const char*, uint32_t) override {
    return new BenchSound();
  }
};

constexpr int kGroups[] = {500, 200, 100};

struct World {
  World() {
    g_objects = &repository;
    setSceneSoundMaker(&maker);
    scene = std::make_unique<Scene>("bench");
    int channel = 0;
    for (int count : kGroups) {
      for (int i = 0; i < count; ++i) {
        // Unnamed sounds may share their name.
        auto* sound = static_cast<BenchSound*>(scene->createSound(channel, "", "bench", 0));
        if (sound) objects.push_back(sound);
      }
      ++channel;
    }
    // Every tenth object follows another, as linked objects do.
    for (size_t i = 10; i < objects.size(); i += 10) {
      objects[i]->link().set(objects[i - 1], Matrix34(1.0f), nullptr);
    }
    for (int channel = 0; channel < 3; ++channel) {
      Scene::StaggerState& stagger = scene->soundStagger(channel);
      stagger.pairs[0].period = Scene::kModelStaggerPeriod;
      stagger.pairs[3].period = Scene::kModelStaggerPeriod;
    }
  }
  ~World() {
    scene->release();
    scene.reset();
    setSceneSoundMaker(nullptr);
    g_objects = nullptr;
  }

  ObjectRepository repository;
  BenchSoundMaker maker;
  std::unique_ptr<Scene> scene;
  std::vector<BenchSound*> objects;
};

uint64_t totalSteps(const World& world) {
  uint64_t sum = 0;
  for (const BenchSound* object : world.objects) sum += object->steps;
  return sum;
}

void BM_ScenePhases_MotionAndAnimation(benchmark::State& state) {
  World world;
  TimeFrame frame;
  for (auto _ : state) {
    world.scene->updateMotion(frame, 0);
    world.scene->updateAnimation(frame, 0);
  }
  if (world.objects.size() != 800 || totalSteps(world) == 0) {
    state.SkipWithError("the scene did not run its objects");
  }
  state.SetItemsProcessed(state.iterations() * int64_t(world.objects.size()));
}
BENCHMARK(BM_ScenePhases_MotionAndAnimation);

void BM_ScenePhases_Baseline_PointerLoop(benchmark::State& state) {
  World world;
  std::vector<GameObject*> pointers(world.objects.begin(), world.objects.end());
  TimeFrame frame;
  for (auto _ : state) {
    for (GameObject* object : pointers) object->updateStep(frame, 0);
    for (GameObject* object : pointers) object->animateStep(frame, 0);
  }
  benchmark::DoNotOptimize(totalSteps(world));
  state.SetItemsProcessed(state.iterations() * int64_t(pointers.size()));
}
BENCHMARK(BM_ScenePhases_Baseline_PointerLoop);

}  // namespace
