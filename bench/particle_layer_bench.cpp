// The particle layer's frame update, next to the plainest loop that does the
// same work:
//   BM_LayerFullUpdate3000          one full update (in view, one motion
//                                   sub-step of 1/85 s, no emission) of a
//                                   layer holding 3,000 particles: ageing,
//                                   the seven life curves, frame, drag,
//                                   stretch, orientation and the transform
//                                   pass
//   BM_LayerFullUpdate3000_Baseline_PlainLoop
//                                   the same 3,000 particles in plain
//                                   arrays: the age advanced, the seven life
//                                   curves sampled at it and the position
//                                   integrated
// Target: the update within 3x its baseline.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/random.h"
#include "objects/particle_layer.h"
#include "objects/particle_owner.h"
#include "objects/zelk_particle_data.h"

namespace {

constexpr int kParticles = 3000;
// Long enough that no particle dies during a run.
constexpr float kLifetime = 1e7f;
const ParticleLifeCurve kCurves[7] = {ParticleLifeCurve_Size,   ParticleLifeCurve_Rotation,
                                      ParticleLifeCurve_Red,    ParticleLifeCurve_Green,
                                      ParticleLifeCurve_Blue,   ParticleLifeCurve_Alpha,
                                      ParticleLifeCurve_Stretch};

class BenchOwner : public ParticleOwner {
 public:
  const ZelkParticleData* effectData() override { return data; }
  const Matrix34& worldTransform() const override { return world; }
  const Matrix34& inverseWorldTransform() const override { return world; }
  bool isPaused() const override { return true; }
  bool isInterfaceParticle() const override { return false; }
  int32_t emissionPointCount() const override { return 0; }
  const Vector3& emissionPoint(int32_t) const override { return world.t; }
  float density() const override { return 1.0f; }
  SceneCameraView* sceneCamera() override { return nullptr; }
  bool freeCameraView() const override { return false; }
  bool layerInVisibleArea(int32_t) override { return true; }
  void setEmittedThisFrame() override {}
  void requestRegistryUpdate() override {}
  void clearDrawnIntoRecord() override {}

  ZelkParticleData* data = nullptr;
  Matrix34 world{1.0f};
};

// One layer of a smoke-like description: curves that vary over life, drag
// of kind 1, gravity, stretching.
std::unique_ptr<ZelkParticleData> makeEffect() {
  auto data = std::make_unique<ZelkParticleData>();
  data->kind = ParticleEffectKind_System;
  data->layers.push_back(std::make_unique<ParticleLayerData>());
  ParticleLayerData& l = *data->layers[0];
  l.emitter.name = "bench";
  l.timeScale = 1.0f;
  l.scale = 1.0f;
  l.maximumParticles = kParticles;
  for (float& m : l.colourMultiplier) m = 1.0f;
  l.particles.gravity = 2.0f;
  l.particles.dragKind = 1;
  l.particles.dragCoefficient = 0.3f;
  l.particles.stretchByVelocity = 1;
  l.frames.rows = {std::vector<ParticleFrame>(16)};
  for (int c = 0; c < ParticleLifeCurve_Count; ++c) {
    for (int i = 0; i < ParticleCurve::kSamples; ++i) {
      l.particles.lifeCurves[c].samples[i] = 0.5 + 0.5 * std::sin(0.1 * i + c);
    }
  }
  return data;
}

struct Fixture {
  Fixture() : data(makeEffect()) {
    owner.data = data.get();
    layer = std::make_unique<ParticleLayer>(owner, 0);
    layer->setScale(Vector3(1, 1, 1));
    layer->emitter.emitting = 0;
    layer->flags |= ParticleLayer::kInView;
    MersenneTwister random(99);
    for (int i = 0; i < kParticles; ++i) {
      ParticlePoint q = {};
      q.age = float(random.nextUnit() * 0.5);
      q.inverseLifetime = 1.0f / kLifetime;
      q.position = Vector3(float(random.nextUnit()), float(random.nextUnit()), 0.0f);
      q.velocity = Vector3(float(random.nextUnit()), 1.0f, 0.0f);
      q.gravityDirection = Vector3(0, -1, 0);
      q.sizeScale = q.spinScale = q.frameDirection = q.spinDirection = 1.0f;
      q.meanLayerScale = 1.0f;
      layer->points.append(q);
    }
    frame.setDeltas(ParticleLayer::kMotionStep);
  }

  BenchOwner owner;
  std::unique_ptr<ZelkParticleData> data;
  std::unique_ptr<ParticleLayer> layer;
  TimeFrame frame;
};

void BM_LayerFullUpdate3000(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    f.layer->update(*f.data, f.frame, true);
    benchmark::DoNotOptimize(f.layer->points[kParticles - 1].worldPosition);
  }
  if (f.layer->points.count() != kParticles) state.SkipWithError("particles died");
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_LayerFullUpdate3000);

void BM_LayerFullUpdate3000_Baseline_PlainLoop(benchmark::State& state) {
  Fixture f;
  const ParticleParticlesBlock& p = f.data->layer(0).particles;
  std::vector<float> age(kParticles), inverse(kParticles);
  std::vector<Vector3> position(kParticles), velocity(kParticles);
  std::vector<float> sampled(size_t(kParticles) * 7);
  for (int i = 0; i < kParticles; ++i) {
    const ParticlePoint& q = f.layer->points[i];
    age[i] = q.age;
    inverse[i] = q.inverseLifetime;
    position[i] = q.position;
    velocity[i] = q.velocity;
  }
  const double dt = ParticleLayer::kMotionStep;
  for (auto _ : state) {
    for (int i = 0; i < kParticles; ++i) {
      age[size_t(i)] = float(age[size_t(i)] + inverse[size_t(i)] * dt);
      const ParticleCurveSample s = ParticleCurve::locate(age[size_t(i)]);
      float* out = &sampled[size_t(i) * 7];
      for (int c = 0; c < 7; ++c) out[c] = float(p.lifeCurves[kCurves[c]].at(s));
      Vector3 travel = velocity[size_t(i)];
      position[size_t(i)].addVector3(travel.scaleVector3(float(dt)));
    }
    benchmark::DoNotOptimize(sampled.data());
    benchmark::DoNotOptimize(position.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_LayerFullUpdate3000_Baseline_PlainLoop);

}  // namespace
