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
//   BM_LayerFullUpdate3000_Floor_AllSteps
//                                   the floor: every per-particle step the
//                                   full update must make, written plainly
//                                   over an array of the same particles:
//                                   ageing, the seven curves, the frame by
//                                   age, gravity and drag, the stretch by
//                                   speed, the up vector from the angle,
//                                   the birth transform applied to position,
//                                   up and velocity, the layer scale and the
//                                   colour multiplier
// Target: the update within 3x its baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/random.h"
#include "objects/particle_layer.h"
#include "objects/particle_owner.h"
#include "objects/zelk_particle_data.h"

namespace {

// Times one layer update against two hand-written loops over identical particles. Each benchmark
// builds its own Fixture, which makes the effect description, hands it to a stub owner, creates
// the layer on that owner and fills it with particles from a fixed seed. The layer benchmark then
// calls update on that layer, while the other two copy the starting points into arrays of their
// own and leave the layer alone. Particle state carries over from one iteration to the next in all
// three, so the particles must outlive the run for the work per iteration to stay constant.
constexpr int kParticles = 3000;
// Long enough that no particle dies during a run.
constexpr float kLifetime = 1e7f;
// Maps the slot 0 to 6 in a particle's block of samples to the curve that fills it; the baseline
// loop writes its output in this order.
const ParticleLifeCurve kCurves[7] = {ParticleLifeCurve_Size,   ParticleLifeCurve_Rotation,
                                      ParticleLifeCurve_Red,    ParticleLifeCurve_Green,
                                      ParticleLifeCurve_Blue,   ParticleLifeCurve_Alpha,
                                      ParticleLifeCurve_Stretch};

// Answers the layer's questions with fixed values, so no scene, camera or registry takes part in
// the timing. One matrix serves as both the world transform and its inverse, which holds only
// while it stays the identity; a moved or turned owner would need a separate inverse.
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

  // Borrowed from the Fixture, which owns the description and sets this before it creates the
  // layer.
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
  // One row of 16 frames; the floor loop asks for the count of row 0 to turn an age into a frame
  // index.
  l.frames.rows = {std::vector<ParticleFrame>(16)};
  for (int c = 0; c < ParticleLifeCurve_Count; ++c) {
    for (int i = 0; i < ParticleCurve::kSamples; ++i) {
      // Values stay within 0 to 1, and the curve index shifts the phase so that the curves differ:
      // sample 0 is 0.5 for curve 0 and about 0.92 for curve 1.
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
    // With emission off, the layer holds just the points appended below, so the count can be
    // checked after the run.
    layer->emitter.emitting = 0;
    layer->flags |= ParticleLayer::kInView;
    // The fixed seed gives each Fixture the same particles, which makes the three timings
    // comparable.
    MersenneTwister random(99);
    for (int i = 0; i < kParticles; ++i) {
      ParticlePoint q = {};
      q.age = float(random.nextUnit() * 0.5);
      // A step of 1/85 s adds about 1.2e-9 to the age. Starting below 0.5, a particle would need
      // some 425 million steps to reach 1, the end of its life.
      q.inverseLifetime = 1.0f / kLifetime;
      q.position = Vector3(float(random.nextUnit()), float(random.nextUnit()), 0.0f);
      q.velocity = Vector3(float(random.nextUnit()), 1.0f, 0.0f);
      q.gravityDirection = Vector3(0, -1, 0);
      q.sizeScale = q.spinScale = q.frameDirection = q.spinDirection = 1.0f;
      q.meanLayerScale = 1.0f;
      layer->points.append(q);
    }
    // A frame of exactly one motion step, so that an update makes a single sub-step.
    frame.setDeltas(ParticleLayer::kMotionStep);
  }

  // Members are destroyed in reverse order, so the layer goes before the description and the owner
  // it was built on. Keep the layer declared after both.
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
  // A particle that died would have left less work for the later iterations, so the timing is
  // rejected if the count has changed.
  if (f.layer->points.count() != kParticles) state.SkipWithError("particles died");
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_LayerFullUpdate3000);

void BM_LayerFullUpdate3000_Baseline_PlainLoop(benchmark::State& state) {
  Fixture f;
  const ParticleParticlesBlock& p = f.data->layer(0).particles;
  std::vector<float> age(kParticles), inverse(kParticles);
  std::vector<Vector3> position(kParticles), velocity(kParticles);
  // Seven consecutive samples per particle: those of particle i start at i * 7.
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
      // The position on the curves is worked out once per particle and shared by all seven
      // lookups.
      const ParticleCurveSample s = ParticleCurve::locate(age[size_t(i)]);
      float* out = &sampled[size_t(i) * 7];
      for (int c = 0; c < 7; ++c) out[c] = float(p.lifeCurves[kCurves[c]].at(s));
      // scaleVector3 changes the vector it is called on, so a copy is scaled and the stored
      // velocity stays whole for the next iteration.
      Vector3 travel = velocity[size_t(i)];
      position[size_t(i)].addVector3(travel.scaleVector3(float(dt)));
    }
    benchmark::DoNotOptimize(sampled.data());
    benchmark::DoNotOptimize(position.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_LayerFullUpdate3000_Baseline_PlainLoop);

// Holds only what the floor loop reads or writes. Age, position and velocity carry over between
// iterations; colour, half sizes, frame and the world values are written afresh in each pass.
struct FloorParticle {
  float age, inverseLifetime, ageSeconds;
  float sizeScale, spinScale, spinDirection, startAngle, meanLayerScale;
  Vector3 position, velocity, gravityDirection, up, worldPosition, worldVelocity;
  float colour[4];
  float halfWidth, halfHeight;
  uint8_t frame;
  Matrix34 birthTransform{1.0f};
};

void BM_LayerFullUpdate3000_Floor_AllSteps(benchmark::State& state) {
  Fixture f;
  const ParticleLayerData& l = f.data->layer(0);
  const ParticleParticlesBlock& p = l.particles;
  const int32_t frames = l.frames.frameCount(0);
  std::vector<FloorParticle> points(kParticles);
  for (int i = 0; i < kParticles; ++i) {
    const ParticlePoint& q = f.layer->points[i];
    FloorParticle& o = points[size_t(i)];
    o.age = q.age;
    o.inverseLifetime = q.inverseLifetime;
    o.ageSeconds = float(q.ageSeconds);
    o.sizeScale = q.sizeScale;
    o.spinScale = q.spinScale;
    o.spinDirection = q.spinDirection;
    o.startAngle = q.startAngle;
    o.meanLayerScale = q.meanLayerScale;
    o.position = q.position;
    o.velocity = q.velocity;
    o.gravityDirection = q.gravityDirection;
    o.birthTransform = q.birthTransform;
  }
  const double dt = ParticleLayer::kMotionStep;
  // The part of the drag that is the same for all particles, taken out of the loop: 0.3 / 85,
  // about 0.0035.
  const double kdt = double(p.dragCoefficient) * dt;
  for (auto _ : state) {
    for (FloorParticle& q : points) {
      // The age moves first because the curves and the frame below are taken at the new age.
      q.age = float(q.age + q.inverseLifetime * dt);
      const ParticleCurveSample life = ParticleCurve::locate(q.age);
      const double sizeCurve = p.life(ParticleLifeCurve_Size).at(life);
      q.ageSeconds = float(q.ageSeconds + dt);
      // An age of 0.47 with 16 frames gives 7.52, so frame 7. The minimum keeps an age of 1 on the
      // last frame, 15, instead of 16.
      q.frame = uint8_t(std::min(int32_t(double(q.age) * frames), frames - 1));
      q.colour[0] = float(p.life(ParticleLifeCurve_Red).at(life));
      q.colour[1] = float(p.life(ParticleLifeCurve_Green).at(life));
      q.colour[2] = float(p.life(ParticleLifeCurve_Blue).at(life));
      q.colour[3] = float(p.life(ParticleLifeCurve_Alpha).at(life));
      const float half = float(q.sizeScale * sizeCurve);
      q.halfWidth = q.halfHeight = half;
      // The curve gives the turn since birth, not a rate, so the angle is computed from the start
      // angle each time and nothing accumulates.
      const float angle = q.startAngle + q.spinScale * q.spinDirection *
                                             float(p.life(ParticleLifeCurve_Rotation).at(life));
      Vector3 pull = q.gravityDirection;
      q.velocity.addVector3(pull.scaleVector3(float(p.gravity * dt)));
      // Drag grows with the particle's size and uses the half size before stretch and layer scale.
      // At a half size of 1 the velocity keeps about 99.65 percent per step.
      q.velocity.scaleVector3(float(1.0 - kdt * half));  // drag of kind 1
      Vector3 travel = q.velocity;
      q.position.addVector3(travel.scaleVector3(float(dt)));
      // Only the height stretches, by the speed left after gravity and drag: a speed of 1.2 with a
      // curve value of 0.5 gives a factor of 1.6.
      q.halfHeight *= float(q.velocity.length() * p.life(ParticleLifeCurve_Stretch).at(life) + 1.0);
      q.up = Vector3(std::sin(angle), std::cos(angle), 0.0f);
      const float length = q.up.length();
      if (length > 0.0f) q.up.scaleVector3(1.0f / length);

      // The transform works in place, so it is applied to a copy. Transforming the stored position
      // itself would apply the birth transform again in every iteration.
      q.worldPosition = q.position;
      q.birthTransform.transformPoint(q.worldPosition);
      q.birthTransform.rotateVector(q.up);
      q.worldVelocity = q.velocity;
      q.birthTransform.rotateVector(q.worldVelocity);
      q.halfWidth *= q.meanLayerScale;
      q.halfHeight *= q.meanLayerScale;
      // Brings the up vector back to unit length after the rotation; the threshold avoids dividing
      // by a length near zero.
      const float squared = dot(q.up, q.up);
      if (squared > 1e-6f) q.up.scaleVector3(1.0f / std::sqrt(squared));
      // The colours were set from the curves earlier in this pass, so the multiplier does not
      // build up over iterations.
      for (int c = 0; c < 4; ++c) q.colour[c] *= l.colourMultiplier[c];
    }
    benchmark::DoNotOptimize(points.data());
  }
  benchmark::DoNotOptimize(points.back().worldPosition);
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_LayerFullUpdate3000_Floor_AllSteps);

}  // namespace
