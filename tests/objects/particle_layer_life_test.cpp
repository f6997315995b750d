// A layer's life: construction, restart and reset, scale, the effect data
// going missing, the single sprite and the pre-simulation.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/objects/particle_layer_fixture.h"

namespace {

class ParticleLifeTest : public ParticleLayerTest {};

// A period of -1 with a zero inverse says that no cycle has begun, although the layer is already
// allowed to emit.
TEST_F(ParticleLifeTest, ConstructionRestartsTheLayer) {
  auto scene = makeLayer();
  EXPECT_EQ(ParticleLayer::kActive | ParticleLayer::kLocalSpace, scene->flags);
  EXPECT_EQ(1, scene->emitter.emitting);
  EXPECT_EQ(-1.0, scene->emitter.period);
  EXPECT_EQ(0.0, scene->emitter.inversePeriod);
  EXPECT_EQ(0, scene->points.count());
  EXPECT_EQ("test_layer", scene->name());

  owner.interfaceParticle = true;
  layerData().worldSpace = 1;
  // Built without makeLayer, so the unit layer scale checked below comes from the constructor and
  // not from a later setScale.
  ParticleLayer interfaceLayer(owner, 0);
  EXPECT_EQ(ParticleLayer::kActive | ParticleLayer::kInterface, interfaceLayer.flags);
  EXPECT_EQ(Vector3(1, 1, 1), interfaceLayer.layerScale);
}

// Reset rewinds the emitter alone, while restart also drops the particles. The fields are
// disturbed first so that each one has something to be put back from.
TEST_F(ParticleLifeTest, RestartFreesParticlesAndResetKeepsThem) {
  auto layer = makeLayer();
  layer->emit(layerData(), 4);
  layer->beginCycle(layerData());
  layer->emitter.accumulator = 0.5;
  layer->flags |= ParticleLayer::kInView;
  layer->flags &= ~ParticleLayer::kActive;

  layer->reset();
  EXPECT_EQ(4, layer->points.count());
  EXPECT_EQ(4, layer->emittedCount);
  EXPECT_EQ(0.0, layer->emitter.inversePeriod);
  EXPECT_EQ(0.0, layer->emitter.accumulator);
  // Comparing the whole flag word shows both effects: kInView is cleared and kActive is set again.
  EXPECT_EQ(ParticleLayer::kActive | ParticleLayer::kLocalSpace, layer->flags);

  layer->restart(step(0.0));
  EXPECT_EQ(0, layer->points.count());
  EXPECT_EQ(0, layer->emittedCount);

  layer->emit(layerData(), 2);
  EXPECT_TRUE(layer->preparePush());
  // The count starts again at zero for the push; release is what the test then uses to empty the
  // points.
  EXPECT_EQ(0, layer->emittedCount);
  layer->release();
  EXPECT_EQ(0, layer->points.count());
}

// Without data the calls report failure but still do the part that needs none: the object scale is
// stored and the emitted count cleared, while the layer scale keeps its last valid value.
TEST_F(ParticleLifeTest, WithoutEffectData) {
  auto layer = makeLayer();
  owner.data = nullptr;
  EXPECT_FALSE(layer->setScale(Vector3(2, 2, 2)));
  EXPECT_EQ(Vector3(2, 2, 2), layer->objectScale);
  EXPECT_EQ(Vector3(1, 1, 1), layer->layerScale);
  EXPECT_EQ("invalid", layer->name());
  layer->emittedCount = 5;
  EXPECT_FALSE(layer->preparePush());
  EXPECT_EQ(0, layer->emittedCount);
  // A layer index the data does not have does nothing.
  owner.data = &data;
  // The effect has one layer, so index 3 is out of range. The update still answers true, as there
  // is nothing to do and nothing failed.
  ParticleLayer stray(owner, 3);
  EXPECT_EQ("invalid", stray.name());
  EXPECT_TRUE(stray.update(data, step(0.1), true));
  EXPECT_EQ(0, stray.points.count());
}

// Per axis, 0.5 times (2, 4, 6) gives (1, 2, 3). The emitter transform carries it in its rows, and
// the owner's position of 10 stays unscaled.
TEST_F(ParticleLifeTest, ScaleIsTheObjectScaleTimesTheDescriptions) {
  layerData().scale = 0.5f;
  auto layer = makeLayer();
  EXPECT_TRUE(layer->setScale(Vector3(2, 4, 6)));
  EXPECT_EQ(Vector3(1, 2, 3), layer->layerScale);
  owner.placeAt(Vector3(10, 0, 0));
  const Matrix34 t = layer->emitterTransform();
  EXPECT_EQ(Vector3(1, 0, 0), t.axes.row[0]);
  EXPECT_EQ(Vector3(0, 2, 0), t.axes.row[1]);
  EXPECT_EQ(Vector3(0, 0, 3), t.axes.row[2]);
  EXPECT_EQ(Vector3(10, 0, 0), t.t);
}

// A single sprite has its one point from construction on, without any emission, and each update
// places that point at the owner again. The kind must be set before makeLayer, because the
// constructor builds the point.
TEST_F(ParticleLifeTest, SingleSpriteFollowsTheOwner) {
  data.kind = ParticleEffectKind_SingleSprite;
  layerData().colourMultiplier[0] = 0.25f;
  layerData().scale = 2.0f;
  owner.placeAt(Vector3(0, 0, -10));
  auto layer = makeLayer();
  EXPECT_EQ(ParticleLayer::kActive, layer->flags);
  ASSERT_EQ(1, layer->points.count());
  EXPECT_EQ(0.5f, layer->points[0].colour[0]);
  EXPECT_EQ(1.0f, layer->points[0].colour[3]);
  EXPECT_EQ(Vector3(0, 1, 0), layer->points[0].up);

  // Without a scene camera a full update fails; a reduced one follows.
  EXPECT_FALSE(layer->update(data, step(0.05), true));
  owner.placeAt(Vector3(1, 0, -10));
  EXPECT_TRUE(layer->update(data, step(0.05), false));
  EXPECT_EQ(Vector3(1, 0, -10), layer->points[0].worldCopy);

  TestParticleCamera camera;
  owner.camera = &camera;
  owner.placeAt(Vector3(0, 0, -10));
  layer->setScale(Vector3(3, 5, 1));
  EXPECT_TRUE(layer->update(data, step(0.05), true));
  const ParticlePoint& q = layer->points[0];
  EXPECT_EQ(Vector3(0, 0, -10), q.worldPosition);
  // The object scale enters twice: the layer scale is 3 · 2 = 6 and is multiplied by 3 again,
  // giving 18. The height is 5 · (5 · 2) = 50.
  EXPECT_EQ(3.0f * 6.0f, q.halfWidth);
  EXPECT_EQ(5.0f * 10.0f, q.halfHeight);
  // The full update replaces the 0.5 set at construction with the description's multiplier.
  EXPECT_EQ(0.25f, q.colour[0]);
  // The sprite is not counted as emitted, although points holds one entry.
  EXPECT_EQ(0, layer->emittedCount);

  // The camera offset moves the sprite along the line from the camera.
  layerData().cameraOffset = -2.0f;
  EXPECT_TRUE(layer->update(data, step(0.05), true));
  // With the camera at the origin and the sprite 10 away, an offset of -2 brings it nearer, to a
  // distance of 8.
  EXPECT_EQ(Vector3(0, 0, -8), layer->points[0].worldPosition);
  EXPECT_EQ(Vector3(0, 0, -8), layer->points[0].worldCopy);
}

// The ramp is a rate per second, so 5.75 · 2 gives 11.5: eleven particles, with the half left
// over. The first is due soon after 1 / 5.75 = 0.17 s and is therefore about 1.8 s old at the end.
TEST_F(ParticleLifeTest, PreSimulationRunsOneEmitterPeriod) {
  ParticleLayerData& l = layerData();
  l.emitter.period = 2.0f;
  l.emitter.loop = 0;
  rampCurve(l.emitter.emissionA, 0.0, 5.75);
  l.emitter.emissionB = l.emitter.emissionA;
  auto layer = makeLayer();
  layer->preSimulate(data);
  // 5.75 particles per second of the cycle over 2 s.
  EXPECT_EQ(11, layer->points.count());
  // The first particle has lived almost the whole period, in full updates.
  double oldest = 0.0;
  for (const ParticlePoint& q : layer->points) oldest = std::max(oldest, q.ageSeconds);
  EXPECT_GT(oldest, 1.5);
  EXPECT_LE(oldest, 2.0 + 1e-9);
  // A size above zero shows that the steps also worked out the drawn size, not just the ages.
  EXPECT_GT(layer->points[0].halfWidth, 0.0f);
}

// Stepping through 1e30 s would not end in any useful time, so the simulation has to stop early. A
// phase below 1e-20 of that period means less than 1e10 s were simulated, and the cycle is still
// open.
TEST_F(ParticleLifeTest, PreSimulationOfAnEndlessPeriodStaysBounded) {
  layerData().emitter.period = 1e30f;
  rampCurve(layerData().emitter.emissionA, 0.0, 1e-29);
  layerData().emitter.emissionB = layerData().emitter.emissionA;
  auto layer = makeLayer();
  layer->preSimulate(data);
  EXPECT_LT(layer->emitter.phase, 1e-20);
  EXPECT_EQ(1, layer->emitter.emitting);
}

// A period of 3 s in steps of 1 s makes three steps. A particle from the first is about 2 s old at
// the end, past its 1.5 s lifetime, so the survivors come from later steps.
TEST_F(ParticleLifeTest, PreSimulationStepsFollowTheSetting) {
  particleSettings().bgParticleSimulationPeriod = 1.0;
  layerData().emitter.period = 3.0f;
  rampCurve(layerData().emitter.emissionA, 0.0, 1.0);
  layerData().emitter.emissionB = layerData().emitter.emissionA;
  fillCurve(layerData().emitter.lifetimeLow, 1.5);
  fillCurve(layerData().emitter.lifetimeHigh, 1.5);
  auto layer = makeLayer();
  layer->preSimulate(data);
  // Three steps of a second; particles of 1.5 s from the first step are
  // gone by the end.
  for (const ParticlePoint& q : layer->points) EXPECT_LT(q.ageSeconds, 1.5);
  // Without this check an empty layer would pass the loop above without testing anything.
  EXPECT_GT(layer->points.count(), 0);
}

}  // namespace
