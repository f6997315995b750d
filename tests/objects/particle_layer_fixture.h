// What the particle layer tests share: an owner that answers what the test
// sets and counts the flags the layer sets, a one-layer effect built in
// memory with flat curves, and both random sources reset to their seeds.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/random.h"
#include "objects/intersection_frustum.h"
#include "objects/model_services.h"
#include "objects/particle_layer.h"
#include "objects/particle_owner.h"
#include "objects/particle_random.h"
#include "objects/particle_settings.h"
#include "objects/zelk_particle_data.h"
#include "tests/support/test_streams.h"

// A camera at the origin looking down -Z, 90 x 90 degrees, far 100.
class TestParticleCamera : public SceneCameraView {
 public:
  // Both members are initialised before this body runs, so placement is already the identity. The
  // frustum is set up just here: a test that later moves placement has to call setTransform again.
  TestParticleCamera() {
    view.setupPerspective(90.0f, 90.0f, 1.0f, 100.0f);
    view.setTransform(Matrix34(1.0f), placement);
  }
  const Matrix34& transform() const override { return placement; }
  float actionRange() const override { return 10.0f; }
  const Intersection& frustum() const override { return view; }
  int32_t placementKind() const override { return 0; }
  bool assignedToScreen() const override { return false; }

  Matrix34 placement{1.0f};
  IntersectionFrustum view;
};

// The answers are public fields, so a test can change them after the layer is built and the next
// call sees the change.
class FakeParticleOwner : public ParticleOwner {
 public:
  const ZelkParticleData* effectData() override { return data; }
  const Matrix34& worldTransform() const override { return world; }
  const Matrix34& inverseWorldTransform() const override { return inverse; }
  bool isPaused() const override { return paused; }
  bool isInterfaceParticle() const override { return interfaceParticle; }
  int32_t emissionPointCount() const override { return int32_t(emissionPoints.size()); }
  // There is no range check; the index must be below emissionPointCount().
  const Vector3& emissionPoint(int32_t index) const override {
    return emissionPoints[size_t(index)];
  }
  float density() const override { return pointDensity; }
  SceneCameraView* sceneCamera() override { return camera; }
  bool freeCameraView() const override { return freeCamera; }
  // The layer index is ignored, so one switch answers for all layers.
  bool layerInVisibleArea(int32_t) override { return inVisibleArea; }
  void setEmittedThisFrame() override { ++emittedFlags; }
  void requestRegistryUpdate() override { ++registryUpdates; }
  void clearDrawnIntoRecord() override { ++drawnCleared; }

  // Sets both transforms together. Writing world directly leaves inverse as it was.
  void placeAt(const Vector3& at) {
    world.t = at;
    inverse.setInverse(world);
  }

  // Not owned; null plays the part of missing effect data.
  ZelkParticleData* data = nullptr;
  Matrix34 world{1.0f};
  Matrix34 inverse{1.0f};
  bool paused = false;
  bool interfaceParticle = false;
  std::vector<Vector3> emissionPoints;
  float pointDensity = 1.0f;
  SceneCameraView* camera = nullptr;
  bool freeCamera = false;
  bool inVisibleArea = true;
  int emittedFlags = 0;
  int registryUpdates = 0;
  int drawnCleared = 0;
};

// A flat curve gives the same value at whatever phase it is read, and equal low and high curves
// take the randomness out of the result.
inline void fillCurve(ParticleCurve& curve, double value) {
  for (double& s : curve.samples) s = value;
}

// Sample i holds from + (to - from) · i / 99.
inline void rampCurve(ParticleCurve& curve, double from, double to) {
  // On an emission curve a ramp means a steady rate. The divisor 99 is the last index, so that
  // sample holds exactly `to`: from 0 to 5.75, sample 99 is 5.75.
  for (int i = 0; i < ParticleCurve::kSamples; ++i)
    curve.samples[i] = from + (to - from) * i / 99.0;
}

class ParticleLayerTest : public ::testing::Test {
 protected:
  // The random sources and settings are global, so they are reset before each test to make results
  // independent of the tests run earlier.
  ParticleLayerTest() {
    programRandom().seed(MersenneTwister::kStartSeed);
    runtimeRandom().seed(RuntimeRandom::kStartSeed);
    particleSettings() = ParticleSettings();
    data.kind = ParticleEffectKind_System;
    data.name = "test_effect";
    data.layers.push_back(std::make_unique<ParticleLayerData>());
    ParticleLayerData& l = layerData();
    l.emitter.name = "test_layer";
    l.emitter.period = 1.0f;
    l.emitter.loop = 1;
    // At 100 s nothing dies of age in the short runs, unless a test shortens the lifetime.
    fillCurve(l.emitter.lifetimeLow, 100.0);
    fillCurve(l.emitter.lifetimeHigh, 100.0);
    fillCurve(l.emitter.sizeScaleLow, 1.0);
    fillCurve(l.emitter.sizeScaleHigh, 1.0);
    fillCurve(l.particles.lifeCurves[ParticleLifeCurve_Size], 1.0);
    for (int c : {ParticleLifeCurve_Red, ParticleLifeCurve_Green, ParticleLifeCurve_Blue,
                  ParticleLifeCurve_Alpha}) {
      fillCurve(l.particles.lifeCurves[c], 1.0);
    }
    for (float& m : l.colourMultiplier) m = 1.0f;
    l.timeScale = 1.0f;
    l.scale = 1.0f;
    l.maximumParticles = 100;
    owner.data = &data;
  }
  // Settings a test changed, such as a particle cap, must not reach the tests that follow.
  ~ParticleLayerTest() override { particleSettings() = ParticleSettings(); }

  // A live reference: changes reach existing layers where they read the description, but values
  // worked out earlier, such as the layer scale, stay.
  ParticleLayerData& layerData() { return data.layer(0); }

  // A layer of the effect's first description, scaled 1 and restarted.
  std::unique_ptr<ParticleLayer> makeLayer() {
    // The layer keeps asking this owner for its data, so it must not outlive the fixture.
    auto layer = std::make_unique<ParticleLayer>(owner, 0);
    // Combines the object scale with the description's, so a test sets the description's scale
    // before calling makeLayer.
    layer->setScale(Vector3(1.0f, 1.0f, 1.0f));
    return layer;
  }

  // A time frame whose clocks all advance by `dt`.
  static TimeFrame step(double dt) {
    // Each frame starts from the same time of 10, and just the deltas carry progress from step to
    // step.
    TimeFrame f = frameAt(10.0);
    f.setDeltas(dt);
    return f;
  }

  ZelkParticleData data;
  FakeParticleOwner owner;
};
