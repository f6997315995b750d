// The life of emitted particles: ageing and removal inside a sub-step, the
// drag kinds, the frame rules, the kill box and the transform pass.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/objects/particle_layer_fixture.h"

namespace {

class ParticleMotionTest : public ParticleLayerTest {
 protected:
  // A point of the given age that dies after `lifetime` seconds.
  static ParticlePoint pointAged(float age, float lifetime = 1.0f) {
    ParticlePoint q = {};
    q.age = age;
    q.inverseLifetime = 1.0f / lifetime;
    q.sizeScale = 1.0f;
    q.frameDirection = 1.0f;
    q.spinDirection = 1.0f;
    q.meanLayerScale = 1.0f;
    return q;
  }
  void add(ParticleLayer& layer, const ParticlePoint& q) {
    layer.points.append(q);
    ++layer.emittedCount;
  }
};

TEST_F(ParticleMotionTest, DyingParticleLeavesInItsSubStepAndItsSuccessorIsUpdated) {
  auto layer = makeLayer();
  add(*layer, pointAged(0.5f));
  add(*layer, pointAged(0.995f));
  add(*layer, pointAged(0.25f));
  const double dt = ParticleLayer::kMotionStep;
  layer->agePoints(layerData(), step(dt), true);
  ASSERT_EQ(2, layer->points.count());
  EXPECT_EQ(2, layer->emittedCount);
  EXPECT_FLOAT_EQ(float(0.5 + dt), layer->points[0].age);
  // The last point took the dead one's slot and aged in the same pass.
  EXPECT_FLOAT_EQ(float(0.25 + dt), layer->points[1].age);
  EXPECT_NEAR(dt, layer->points[1].ageSeconds, 1e-12);
}

TEST_F(ParticleMotionTest, ZeroKillBoxEmptiesTheLayerAfterTheFirstMotionStep) {
  layerData().killBoxMode = 1;
  auto layer = makeLayer();
  layer->emit(layerData(), 20);
  ASSERT_EQ(20, layer->points.count());
  layer->move(layerData(), step(0.001), true, true);
  EXPECT_EQ(0, layer->points.count());
  EXPECT_EQ(0, layer->emittedCount);
}

TEST_F(ParticleMotionTest, KillBoxIsScaledByTheLayerScale) {
  ParticleLayerData& l = layerData();
  l.killBoxMode = 1;
  l.killBoxMin = Vector3(-1, -1, -1);
  l.killBoxMax = Vector3(1, 1, 1);
  auto layer = makeLayer();
  layer->setScale(Vector3(3, 1, 1));
  ParticlePoint inside = pointAged(0.1f, 100.0f), outside = inside;
  inside.position = Vector3(2.5f, 0, 0);
  outside.position = Vector3(0, 1.5f, 0);
  add(*layer, inside);
  add(*layer, outside);
  layer->move(l, step(0.001), true, true);
  ASSERT_EQ(1, layer->points.count());
  EXPECT_FLOAT_EQ(2.5f, layer->points[0].position.x);
}

TEST_F(ParticleMotionTest, DragKindZeroStopsAParticleWhenKdtReachesOne) {
  const double dt = 0.1;
  layerData().particles.dragCoefficient = float(1.0 / dt);
  auto layer = makeLayer();
  ParticlePoint q = pointAged(0.1f, 100.0f);
  q.velocity = Vector3(3, -4, 0);
  add(*layer, q);
  layer->agePoints(layerData(), step(dt), true);
  EXPECT_EQ(Vector3(0, 0, 0), layer->points[0].velocity);
  EXPECT_EQ(Vector3(0, 0, 0), layer->points[0].position);
}

TEST_F(ParticleMotionTest, DragKinds) {
  // v = (1, 2, -1), |v|² = 6, k = 0.5, dt = 0.1 (k·dt = 0.05), size 2.
  struct Case {
    uint32_t kind;
    Vector3 expected;
  };
  const float k3 = float(0.95 * 6.0 / std::sqrt(6.0));
  const Case cases[] = {
      {0, {0.95f, 1.9f, -0.95f}},  // v · (1 - k dt)
      {1, {0.9f, 1.8f, -0.9f}},    // v - v · k dt s
      {2, {0.8f, 1.6f, -0.8f}},    // v - v · k dt s²
      {3, {k3, 2 * k3, -k3}},      // v / |v| · (1 - k dt) |v|²
      {4, {0.9f, 1.6f, -1.1f}},    // c - k dt s c²
      {5, {0.8f, 1.2f, -1.2f}},    // c - k dt s² c²
      {6, {0.95f, 1.6f, -0.95f}},  // c - k dt c³
      {7, {0.9f, 1.2f, -0.9f}},    // c - k dt s c³
      {8, {0.8f, 0.4f, -0.8f}},    // c - k dt s² c³
      {9, {1.0f, 2.0f, -1.0f}},    // unknown: unchanged
  };
  const double dt = 0.1;
  layerData().particles.dragCoefficient = 0.5f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    layerData().particles.dragKind = c.kind;
    auto layer = makeLayer();
    ParticlePoint q = pointAged(0.0f, 100.0f);
    q.sizeScale = 2.0f;  // the half size, with a size curve of 1
    q.velocity = Vector3(1, 2, -1);
    add(*layer, q);
    layer->agePoints(layerData(), step(dt), true);
    const ParticlePoint& after = layer->points[0];
    EXPECT_NEAR(c.expected.x, after.velocity.x, 1e-5f);
    EXPECT_NEAR(c.expected.y, after.velocity.y, 1e-5f);
    EXPECT_NEAR(c.expected.z, after.velocity.z, 1e-5f);
    EXPECT_NEAR(c.expected.y * dt, after.position.y, 1e-5f);
  }
}

TEST_F(ParticleMotionTest, GravityPullsAlongTheGravityDirection) {
  layerData().particles.gravity = 10.0f;
  auto layer = makeLayer();
  ParticlePoint q = pointAged(0.0f, 100.0f);
  q.gravityDirection = Vector3(0, -1, 0);
  add(*layer, q);
  layer->agePoints(layerData(), step(0.1), false);
  EXPECT_FLOAT_EQ(-1.0f, layer->points[0].velocity.y);
  EXPECT_FLOAT_EQ(-0.1f, layer->points[0].position.y);
  // Out of view: half the size, an upright quad, no colour.
  EXPECT_FLOAT_EQ(0.5f, layer->points[0].halfWidth);
  EXPECT_EQ(Vector3(0, 1, 0), layer->points[0].up);
  EXPECT_EQ(0.0f, layer->points[0].colour[0]);
}

TEST_F(ParticleMotionTest, FrameStaysInsideItsRow) {
  struct Case {
    uint32_t mode;
    float age;
    double ageSeconds;
    float rate, direction, start;
    int rowFrames;
    int expected;
  };
  const Case cases[] = {
      {0, 0.5f, 0.0, 0, 1, 0, 4, 2},    // by age
      {0, 1.0f, 0.0, 0, 1, 0, 4, 3},    // age exactly 1: the last frame, not one past it
      {0, 0.5f, 0.0, 0, 1, 0, 0, 0},    // no frames
      {1, 0.1f, 1.0, 10, 1, 1, 4, 3},   // 11 mod 4
      {1, 0.1f, 1.0, 10, -1, 1, 4, 3},  // -9 into [0, 4)
      {1, 0.1f, 1.0, 10, 1, 0, 0, 0},   // rate mode without frames
      {2, 0.5f, 1.0, 10, 1, 2, 4, 0},   // other modes: the start frame 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << c.mode << " age " << c.age << " frames " << c.rowFrames);
    layerData().particles.frameMode = c.mode;
    layerData().frames.rows = {std::vector<ParticleFrame>(size_t(c.rowFrames))};
    auto layer = makeLayer();
    ParticlePoint q = pointAged(c.age, 1e9f);
    q.ageSeconds = c.ageSeconds - 1e-9;  // the sub-step adds a second's billionth
    q.frameRate = c.rate;
    q.frameDirection = c.direction;
    q.startFrame = c.start;
    add(*layer, q);
    layer->agePoints(layerData(), step(1e-9), true);
    ASSERT_EQ(1, layer->points.count());
    EXPECT_EQ(c.expected, layer->points[0].frame);
  }
}

TEST_F(ParticleMotionTest, FullUpdateBuildsSizeColourAndOrientation) {
  ParticleLayerData& l = layerData();
  fillCurve(l.particles.lifeCurves[ParticleLifeCurve_Size], 0.25);
  fillCurve(l.particles.lifeCurves[ParticleLifeCurve_Red], 0.5);
  fillCurve(l.particles.lifeCurves[ParticleLifeCurve_Rotation], 0.5);
  fillCurve(l.particles.lifeCurves[ParticleLifeCurve_Stretch], 2.0);
  l.particles.stretchByVelocity = 1;
  l.orientationPlane = ParticleOrientationPlane_XZ;
  auto layer = makeLayer();
  ParticlePoint q = pointAged(0.0f, 100.0f);
  q.sizeScale = 4.0f;
  q.spinScale = 2.0f;
  q.spinDirection = -1.0f;
  q.startAngle = 1.0f;
  q.velocity = Vector3(0, 3, 4);
  add(*layer, q);
  layer->agePoints(l, step(0.01), true);
  const ParticlePoint& p = layer->points[0];
  EXPECT_FLOAT_EQ(1.0f, p.halfWidth);
  EXPECT_FLOAT_EQ(1.0f * (5.0f * 2.0f + 1.0f), p.halfHeight);
  EXPECT_FLOAT_EQ(0.5f, p.colour[0]);
  // angle = 1 + 2 · -1 · 0.5 = 0: up along z in the x-z plane.
  EXPECT_NEAR(0.0f, p.up.x, 1e-6f);
  EXPECT_NEAR(1.0f, p.up.z, 1e-6f);
}

TEST_F(ParticleMotionTest, TransformPassOutsideFullUpdatesMovesPositionsOnly) {
  ParticleLayerData& l = layerData();
  l.colourMultiplier[0] = 0.5f;
  auto layer = makeLayer();
  layer->setScale(Vector3(2, 2, 2));
  ASSERT_TRUE(layer->flags & ParticleLayer::kLocalSpace);
  ParticlePoint q = pointAged(0.0f, 100.0f);
  q.position = Vector3(1, 0, 0);
  q.meanLayerScale = 2.0f;
  add(*layer, q);
  layer->flags |= ParticleLayer::kInView;
  layer->move(l, step(0.01), true, true);
  const ParticlePoint& p = layer->points[0];
  EXPECT_FLOAT_EQ(2.0f, p.halfWidth);  // size curve 1 · size scale 1 · mean scale 2
  EXPECT_FLOAT_EQ(0.5f, p.colour[0]);
  EXPECT_FLOAT_EQ(2.0f, p.worldPosition.x);
  // The emitter moves; updates outside the visible areas only follow it.
  owner.placeAt(Vector3(10, 0, 0));
  for (int i = 0; i < 3; ++i) layer->move(l, step(0.01), false, false);
  EXPECT_FLOAT_EQ(2.0f, p.halfWidth);
  EXPECT_FLOAT_EQ(0.5f, p.colour[0]);
  EXPECT_FLOAT_EQ(12.0f, p.worldPosition.x);
  EXPECT_FLOAT_EQ(12.0f, p.worldCopy.x);
  // A world-space layer does not follow outside full updates.
  layer->flags &= ~ParticleLayer::kLocalSpace;
  owner.placeAt(Vector3(20, 0, 0));
  layer->move(l, step(0.01), false, false);
  EXPECT_FLOAT_EQ(12.0f, p.worldPosition.x);
}

TEST_F(ParticleMotionTest, WorldSpaceParticlesKeepTheirBirthTransform) {
  layerData().worldSpace = 1;
  auto layer = makeLayer();
  ASSERT_FALSE(layer->flags & ParticleLayer::kLocalSpace);
  owner.placeAt(Vector3(5, 0, 0));
  layer->emit(layerData(), 1);
  owner.placeAt(Vector3(50, 0, 0));
  layer->move(layerData(), step(0.01), true, false);
  EXPECT_FLOAT_EQ(5.0f, layer->points[0].worldPosition.x);
}

TEST_F(ParticleMotionTest, OutOfViewColoursAreNotScaledAgain) {
  layerData().colourMultiplier[1] = 0.5f;
  auto layer = makeLayer();
  add(*layer, pointAged(0.0f, 100.0f));
  layer->move(layerData(), step(0.01), true, true);
  EXPECT_FLOAT_EQ(0.5f, layer->points[0].colour[1]);
  for (int i = 0; i < 3; ++i) layer->move(layerData(), step(0.01), true, false);
  EXPECT_FLOAT_EQ(0.5f, layer->points[0].colour[1]);
}

TEST_F(ParticleMotionTest, ParticleWithoutANumberForAnAgeIsRemoved) {
  auto layer = makeLayer();
  ParticlePoint q = pointAged(0.1f);
  q.inverseLifetime = std::nanf("");
  add(*layer, q);
  layer->agePoints(layerData(), step(0.01), true);
  EXPECT_EQ(0, layer->points.count());
}

}  // namespace
