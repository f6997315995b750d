// The emitter of a particle layer: its cycle over the emission curves, the
// accumulator, the maximum with its replace methods, the emission points
// and the order of the random draws of a new particle.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/objects/particle_layer_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Some tests step the layer through whole updates with runFrames; others call emit or emitOverTime
// directly, so that ageing and movement stay out of the numbers they check.
class ParticleEmitTest : public ParticleLayerTest {
 protected:
  // Runs full updates of `dt` each, `frames` times.
  void runFrames(ParticleLayer& layer, double dt, int frames) {
    for (int i = 0; i < frames; ++i) layer.update(data, step(dt), true);
  }
};

// With a period of 1 s and steps of 0.25 s, which binary floats hold exactly, three steps reach
// phase 0.75 and the fourth reaches 1. The layer emits from the rise of the curve, so the whole
// 10.5 falls into that fourth step.
TEST_F(ParticleEmitTest, SingleCycleEmitsTheRestAtItsEndAndNeverAgain) {
  ParticleLayerData& l = layerData();
  l.emitter.loop = 0;
  // Nothing rises before the last sample: all 10.5 particles of the cycle
  // come from the step that ends it.
  fillCurve(l.emitter.emissionA, 0.0);
  l.emitter.emissionA.samples[99] = 10.5;
  // Equal curves keep the count fixed whatever blend the cycle draws.
  l.emitter.emissionB = l.emitter.emissionA;
  auto layer = makeLayer();
  runFrames(*layer, 0.25, 3);
  EXPECT_EQ(0, layer->points.count());
  EXPECT_EQ(1, layer->emitter.emitting);
  runFrames(*layer, 0.25, 2);
  EXPECT_EQ(10, layer->points.count());
  EXPECT_EQ(10, layer->emittedCount);
  EXPECT_EQ(0, layer->emitter.emitting);
  EXPECT_EQ(0.0, layer->emitter.phase);
  // An inverse period of zero marks that no cycle is running; together with the cleared emitting
  // flag it keeps later steps from starting one.
  EXPECT_EQ(0.0, layer->emitter.inversePeriod);
  // The accumulator pays out whole particles and keeps the fraction: 10.5 gives 10 and leaves 0.5.
  EXPECT_NEAR(0.5, layer->emitter.accumulator, 1e-9);
  EXPECT_GE(owner.emittedFlags, 1);
  // Three more seconds are far below the 100 s lifetime, so an unchanged count means no emission,
  // not births hiding deaths.
  runFrames(*layer, 0.25, 12);
  EXPECT_EQ(10, layer->points.count());
  // A reset begins a new cycle, which emits again.
  layer->reset();
  runFrames(*layer, 0.25, 5);
  // Reset keeps the 10 living particles and the new cycle adds 10; the leftover 0.5 was cleared
  // with the accumulator.
  EXPECT_EQ(20, layer->points.count());
}

TEST_F(ParticleEmitTest, LoopCarriesThePhaseOverTheEnd) {
  struct Case {
    float timeScale;  // one step of 0.01 s moves the phase 0.01 · scale
    double expected;
  };
  // From phase 0.8, scale 50 adds 0.5 and gives 1.3, so 0.3 is carried. Scale 150 adds 1.5 and
  // gives 2.3, more than a whole cycle past the end, and the phase restarts at 0 instead of 0.3.
  // Scale 20 lands on the end itself and carries nothing.
  const Case cases[] = {{50.0f, 0.3}, {150.0f, 0.0}, {20.0f, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeScale);
    layerData().timeScale = c.timeScale;
    auto layer = makeLayer();
    layer->beginCycle(layerData());
    layer->emitter.phase = 0.8;
    layer->emitOverTime(layerData(), step(0.01));
    EXPECT_NEAR(c.expected, layer->emitter.phase, 1e-9);
    // The finished cycle is closed but emitting stays set, which lets the next emitOverTime call
    // open a new cycle by itself.
    EXPECT_EQ(0.0, layer->emitter.inversePeriod);
    EXPECT_EQ(1, layer->emitter.emitting);
    // The next cycle starts from the carried phase.
    layerData().timeScale = 1.0f;
    layer->emitOverTime(layerData(), step(0.001));
    EXPECT_NEAR(c.expected + 0.001, layer->emitter.phase, 1e-9);
  }
}

// The emission curves are left flat here, so the steps add nothing and the accumulator holds just
// what the test puts in. The comparison with one is strict: 1.0 waits, while 1.25 emits one
// particle and keeps 0.25.
TEST_F(ParticleEmitTest, AnAccumulatorOfExactlyOneEmitsNothing) {
  auto layer = makeLayer();
  layer->beginCycle(layerData());
  layer->emitter.accumulator = 1.0;
  layer->emitOverTime(layerData(), step(0.05));
  EXPECT_EQ(0, layer->points.count());
  EXPECT_EQ(1.0, layer->emitter.accumulator);
  layer->emitter.accumulator = 1.25;
  layer->emitOverTime(layerData(), step(0.01));
  EXPECT_EQ(1, layer->points.count());
  EXPECT_NEAR(0.25, layer->emitter.accumulator, 1e-12);
}

// The layer keeps its default replace method, under which a full layer makes no room and stores
// the request instead.
TEST_F(ParticleEmitTest, MaximumHoldsParticlesBackInTheAccumulator) {
  layerData().maximumParticles = 5;
  auto layer = makeLayer();
  // One call never asks for more than the maximum.
  layer->emit(layerData(), 8);
  EXPECT_EQ(5, layer->points.count());
  // The three particles above the maximum of 5 are dropped by the cap on the request, not stored
  // for later.
  EXPECT_EQ(0.0, layer->emitter.accumulator);
  // A full layer holds the excess back.
  layer->emit(layerData(), 3);
  EXPECT_EQ(5, layer->points.count());
  EXPECT_EQ(3.0, layer->emitter.accumulator);
  layer->emitter.accumulator = 999.0;
  layer->emit(layerData(), 3);
  // The sum would be 1002; the clamp bounds how large a burst can follow once room appears.
  EXPECT_EQ(ParticleLayer::kAccumulatorLimit, layer->emitter.accumulator);
  // Particles that die make room for the ones held back.
  layer->emitter.accumulator = 3.0;
  layer->removePoint(0);
  layer->removePoint(0);
  layer->beginCycle(layerData());
  layer->emitOverTime(layerData(), step(0.01));
  EXPECT_EQ(5, layer->points.count());
  EXPECT_EQ(5, layer->emittedCount);
  // Two of the three held particles fill the two free places, 3 + 2 = 5. The remaining 1.0 is not
  // above one and so stays.
  EXPECT_EQ(1.0, layer->emitter.accumulator);
}

// The description allows 100 particles, so the global setting of 4 is the smaller limit and
// decides.
TEST_F(ParticleEmitTest, SettingCapsTheMaximum) {
  particleSettings().maxParticleLayerPointsCount = 4;
  auto layer = makeLayer();
  layer->emit(layerData(), 10);
  EXPECT_EQ(4, layer->points.count());
}

// Four points multiply by two, not by four: a request for 3 gives 6, and the maximum of 10 becomes
// 20.
TEST_F(ParticleEmitTest, FourEmissionPointsDoubleCountAndMaximum) {
  layerData().maximumParticles = 10;
  owner.emissionPoints = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 2, 2}};
  auto layer = makeLayer();
  layer->emit(layerData(), 3);
  EXPECT_EQ(6, layer->points.count());
  layer->emit(layerData(), 100);
  EXPECT_EQ(20, layer->points.count());
  // Each particle starts at one of the points.
  for (const ParticlePoint& q : layer->points) {
    bool atAPoint = false;
    // Exact equality works because the owner's transform is the identity and the emitter adds no
    // offset or shape of its own.
    for (const Vector3& p : owner.emissionPoints) atAPoint = atAPoint || q.position == p;
    EXPECT_TRUE(atAPoint);
  }
}

// The rows are the emitter's axes in world space. Projecting the point (1, 0, 0) on row 0 gives 0
// and on row 2 gives 1, hence (0, 0, 1). The owner's inverse is left as the identity, so the turn
// has to come from the world transform.
TEST_F(ParticleEmitTest, EmissionPointsAreTurnedIntoEmitterSpace) {
  // The emitter turned a quarter about Y: world x is emitter -z.
  owner.world.axes.row[0] = Vector3(0, 0, -1);
  owner.world.axes.row[2] = Vector3(1, 0, 0);
  owner.emissionPoints = {{1, 0, 0}};
  auto layer = makeLayer();
  layer->emit(layerData(), 1);
  ASSERT_EQ(1, layer->points.count());
  const Vector3& at = layer->points[0].position;
  EXPECT_NEAR(0.0f, at.x, 1e-6f);
  EXPECT_NEAR(1.0f, at.z, 1e-6f);
}

// The description is read at each call, so one full layer can be taken through several methods by
// changing replaceMethod between calls.
TEST_F(ParticleEmitTest, ReplaceMethods) {
  layerData().maximumParticles = 3;
  auto layer = makeLayer();
  const float ages[] = {0.2f, 0.9f, 0.5f};

  // 1: the oldest particle goes.
  layerData().replaceMethod = ParticleReplaceMethod_ByAge;
  layer->emit(layerData(), 3);
  // Distinct ages make the victim and the order of the slots visible: removing index 1 moves 0.5
  // there, and the new particle of age 0 lands in index 2.
  for (int i = 0; i < 3; ++i) layer->points[i].age = ages[i];
  layer->emit(layerData(), 1);
  ASSERT_EQ(3, layer->points.count());
  EXPECT_EQ(0.0, layer->emitter.accumulator);
  // The last particle took the oldest one's slot; the newcomer is appended.
  EXPECT_EQ(0.2f, layer->points[0].age);
  EXPECT_EQ(0.5f, layer->points[1].age);
  EXPECT_EQ(0.0f, layer->points[2].age);

  // 2: a random particle goes, so the count stays at the maximum.
  layerData().replaceMethod = ParticleReplaceMethod_Random;
  layer->emit(layerData(), 2);
  EXPECT_EQ(3, layer->points.count());
  EXPECT_EQ(3, layer->emittedCount);

  // Anything else is reported and makes no room.
  LogCapture log;
  layerData().replaceMethod = 7;
  layer->emit(layerData(), 1);
  EXPECT_TRUE(log.has("Invalid replace method in particle layer test_layer"));
  // An unknown method does not hold the request back either, so the layer grows to one above its
  // maximum of 3.
  EXPECT_EQ(4, layer->points.count());
}

// A particle stores the inverse of its lifetime, which zero would make infinite. The slot is given
// up before it is counted, so points and emittedCount stay equal.
TEST_F(ParticleEmitTest, LifetimeOfZeroLeavesNoRecordAndStopsTheCall) {
  fillCurve(layerData().emitter.lifetimeLow, 0.0);
  fillCurve(layerData().emitter.lifetimeHigh, 0.0);
  auto layer = makeLayer();
  layer->emit(layerData(), 3);
  EXPECT_EQ(0, layer->points.count());
  EXPECT_EQ(0, layer->emittedCount);
}

TEST_F(ParticleEmitTest, CyclePeriodOfZeroOrLessIsRaised) {
  struct Case {
    float period, jitter;
  };
  // The first two periods cannot be positive and must become the minimum. With a jitter of 0.5 the
  // draw may fall on either side of zero, so that case checks just that the result is positive and
  // finite.
  for (const Case& c : {Case{0.0f, 0.0f}, Case{-2.0f, 0.0f}, Case{0.0f, 0.5f}}) {
    layerData().emitter.period = c.period;
    layerData().emitter.periodJitter = c.jitter;
    auto layer = makeLayer();
    const double period = layer->beginCycle(layerData());
    EXPECT_GT(period, 0.0);
    EXPECT_TRUE(std::isfinite(layer->emitter.inversePeriod));
    EXPECT_EQ(period, layer->emitter.period);
    if (c.period + c.jitter <= 0.0f) {
      EXPECT_EQ(ParticleLayer::kMinPeriod, period);
    }
    rampCurve(layerData().emitter.emissionA, 0.0, 50.0);
    layerData().emitter.emissionB = layerData().emitter.emissionA;
    // A step of 0.05 s can span many cycles of the minimum period, and the amount added must still
    // be finite.
    layer->emitOverTime(layerData(), step(0.05));
    EXPECT_TRUE(std::isfinite(layer->emitter.accumulator));
  }
}

// A second generator with the same seed replays the draws, so the test fails if their order or
// number changes. The jitter covers both signs, putting the period between 1.5 and 2.5 s.
TEST_F(ParticleEmitTest, CycleDrawsBlendThenJitter) {
  layerData().emitter.period = 2.0f;
  layerData().emitter.periodJitter = 0.5f;
  auto layer = makeLayer();
  MersenneTwister expected(MersenneTwister::kStartSeed);
  const double blend = expected.nextUnit();
  const double jitter = -0.5 + expected.nextUnit() * 1.0;
  EXPECT_NEAR(2.0 + jitter, layer->beginCycle(layerData()), 1e-12);
  EXPECT_EQ(float(blend), layer->emitter.blend);
  // A running cycle only answers its period.
  EXPECT_NEAR(2.0 + jitter, layer->beginCycle(layerData()), 1e-12);
  EXPECT_EQ(float(blend), layer->emitter.blend);
}

// Two replayed generators predict the fields: the program one for the continuous values, the
// runtime one for the frame choices. Adding, removing or moving a draw shifts the values after it.
TEST_F(ParticleEmitTest, NewParticleDrawsInOrder) {
  ParticleLayerData& l = layerData();
  l.emitter.shape = ParticleEmitterShape_Box;
  l.emitter.boxMin = Vector3(0, 0, 0);
  l.emitter.boxMax = Vector3(1, 2, 3);
  l.emitter.offset = Vector3(10, 0, 0);
  fillCurve(l.emitter.lifetimeLow, 2.0);
  fillCurve(l.emitter.lifetimeHigh, 4.0);
  // The emitter has not advanced, so its curves are read at phase 0; setting sample 0 alone is
  // enough.
  l.emitter.velocity[1].samples[0] = 5.0;
  l.emitter.velocityJitter = Vector3(1, 0, 0);
  l.particles.frameMode = ParticleFrameMode_Rate;
  l.particles.randomStartFrame = 1;
  l.particles.randomFrameDirection = 1;
  l.particles.frameRateLow = 10.0f;
  l.particles.frameRateHigh = 20.0f;
  // Unequal row lengths tie the start frame to the row chosen before it, as the modulus is 3 or 7.
  l.frames.rows = {std::vector<ParticleFrame>(3), std::vector<ParticleFrame>(7)};
  l.scale = 2.0f;
  auto layer = makeLayer();
  layer->emit(l, 1);
  ASSERT_EQ(1, layer->points.count());
  const ParticlePoint& q = layer->points[0];

  MersenneTwister u(MersenneTwister::kStartSeed);
  RuntimeRandom r;
  const double lifetime = 2.0 + u.nextUnit() * 2.0;
  // Declarators are evaluated from left to right, so z takes the first of these draws. Reordering
  // the names would break the replay.
  const double z = 3.0 * u.nextUnit(), y = 2.0 * u.nextUnit(), x = u.nextUnit();
  // Axes with no jitter still consume their draw, and these calls keep the replay aligned.
  u.nextUnit();  // z jitter of a zero range
  u.nextUnit();  // y jitter
  const double jitterX = -1.0 + u.nextUnit() * 2.0;
  u.nextUnit();  // speed
  u.nextUnit();  // size scale
  u.nextUnit();  // spin scale
  const double rate = 10.0 + u.nextUnit() * 10.0;
  const int32_t row = r.next() % 2;
  const int32_t start = r.next() % (row ? 7 : 3);
  const bool backwards = r.next() % 100 >= 51;

  EXPECT_FLOAT_EQ(float(1.0 / lifetime), q.inverseLifetime);
  EXPECT_FLOAT_EQ(float(x + 10.0), q.position.x);
  EXPECT_FLOAT_EQ(float(y), q.position.y);
  EXPECT_FLOAT_EQ(float(z), q.position.z);
  EXPECT_FLOAT_EQ(float(jitterX), q.velocity.x);
  EXPECT_FLOAT_EQ(5.0f, q.velocity.y);
  EXPECT_FLOAT_EQ(float(rate), q.frameRate);
  EXPECT_EQ(row, q.frameRow);
  EXPECT_EQ(float(start), q.startFrame);
  EXPECT_EQ(uint8_t(start), q.frame);
  EXPECT_EQ(backwards ? -1.0f : 1.0f, q.frameDirection);
  EXPECT_EQ(Vector3(0, -1, 0), q.gravityDirection);
  // The scale is 2 on each axis, and the layer averages with 0.3333 instead of a third, giving
  // 1.9998.
  EXPECT_FLOAT_EQ(2.0f * 3 * 0.3333f, q.meanLayerScale);
  EXPECT_EQ(0.0f, q.age);
  EXPECT_EQ(1, layer->emittedCount);
}

// Choosing a row or a start frame takes a remainder by a count that is zero here, which would be
// undefined, so both must fall back to zero.
TEST_F(ParticleEmitTest, WithoutFrameRowsEveryParticleTakesRowZero) {
  layerData().particles.frameMode = ParticleFrameMode_Rate;
  layerData().particles.randomStartFrame = 1;
  auto layer = makeLayer();
  layer->emit(layerData(), 5);
  ASSERT_EQ(5, layer->points.count());
  for (const ParticlePoint& q : layer->points) {
    EXPECT_EQ(0, q.frameRow);
    EXPECT_EQ(0.0f, q.startFrame);
  }
}

// Resuming the same layer shows that the pause suppressed emission without ending the cycle.
TEST_F(ParticleEmitTest, PausedOwnerDoesNotEmit) {
  rampCurve(layerData().emitter.emissionA, 0.0, 100.0);
  layerData().emitter.emissionB = layerData().emitter.emissionA;
  owner.paused = true;
  auto layer = makeLayer();
  runFrames(*layer, 0.1, 3);
  EXPECT_EQ(0, layer->points.count());
  owner.paused = false;
  runFrames(*layer, 0.1, 3);
  EXPECT_GT(layer->points.count(), 0);
}

}  // namespace
