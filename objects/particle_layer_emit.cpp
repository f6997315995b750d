// The emitter of a layer: its cycle over the emission curves, the birth of
// particles with their random draws in a fixed order, and the replace
// methods that make room under the maximum.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/log.h"
#include "core/random.h"
#include "objects/particle_layer.h"
#include "objects/particle_layer_steps.h"
#include "objects/particle_owner.h"
#include "objects/particle_random.h"
#include "objects/particle_settings.h"
#include "objects/zelk_particle_data.h"

namespace {

constexpr float kFullTurn = 6.283f;

double uniform(double a, double b) { return a + randomUnit() * (b - a); }

bool coinFalls() { return runtimeRandomNext() % 100 >= 51; }

// r mod n for a pick among n > 0 entries.
int32_t pick(int32_t n) { return runtimeRandomNext() % n; }

// The emitter's stored sample, held inside the curves (a loaded state may
// carry anything).
ParticleCurveSample cycleSample(const ParticleEmitterState& e) {
  ParticleCurveSample s;
  s.i = std::min(std::max(e.sampleI, 0), ParticleCurve::kSamples - 1);
  s.j = std::min(std::max(e.sampleJ, 0), ParticleCurve::kSamples - 1);
  s.fraction = e.sampleFraction >= 0.0 && e.sampleFraction <= 1.0 ? e.sampleFraction : 0.0;
  return s;
}

void storeSample(ParticleEmitterState& e, const ParticleCurveSample& s) {
  e.sampleI = s.i;
  e.sampleJ = s.j;
  e.sampleFraction = s.fraction;
}

double blendedEmission(const ParticleEmitterBlock& b, const ParticleCurveSample& s, double u) {
  return (1.0 - u) * b.emissionB.at(s) + u * b.emissionA.at(s);
}

// A random direction scaled by `length`: two angles drawn in this order.
Vector3 randomDirection(double length) {
  const float a = kFullTurn * float(randomUnit());
  const float b = kFullTurn * float(randomUnit());
  return Vector3(float(length * std::sin(b) * std::sin(a)), float(length * std::cos(a)),
                 float(length * std::cos(b) * std::sin(a)));
}

// v·Rᵀ: v carried back through the rotation part, which for an orthonormal
// transform is its inverse.
Vector3 rotateByTranspose(const Matrix33& r, const Vector3& v) {
  return Vector3(dot(v, r.row[0]), dot(v, r.row[1]), dot(v, r.row[2]));
}

}  // namespace

double ParticleLayer::beginCycle(const ParticleLayerData& layerData) {
  if (emitter.inversePeriod != 0.0) return emitter.period;
  const ParticleEmitterBlock& b = layerData.emitter;
  emitter.blend = float(randomUnit());
  // The phase stays: 0 after a restart, a reset or the end of a single
  // cycle, and what a looping cycle carried past its end otherwise. Only a
  // saved game can bring another value.
  if (!(emitter.phase >= 0.0 && emitter.phase < 1.0)) emitter.phase = 0.0;
  storeSample(emitter, ParticleCurveSample());
  emitter.lastValue = 0.0;
  double period = double(b.period) + uniform(-b.periodJitter, b.periodJitter);
  if (!(period > 0.0)) period = kMinPeriod;
  emitter.period = period;
  emitter.inversePeriod = 1.0 / period;
  return period;
}

void ParticleLayer::emitOverTime(const ParticleLayerData& layerData, const TimeFrame& time) {
  if (time.game().delta == 0.0) return;
  const ParticleEmitterBlock& b = layerData.emitter;
  TimeFrame frame = time;
  const double period = beginCycle(layerData);
  // A period loaded from a saved game may be anything; the emission steps
  // must still move forward.
  const double stepLength = period > 0.0 ? std::min(0.01, period * 0.01) : kMinPeriod * 0.01;
  forEachStep(frame, stepLength, layerData.timeScale, [&](const TimeFrame& step) {
    if (!emitter.emitting) return;
    beginCycle(layerData);
    const double phase = emitter.phase + emitter.inversePeriod * step.game().delta;
    emitter.phase = phase;
    const double u = emitter.blend;
    if (phase < 1.0) {
      const ParticleCurveSample s = ParticleCurve::locate(phase);
      storeSample(emitter, s);
      const double v = blendedEmission(b, s, u);
      emitter.accumulator += (v - emitter.lastValue) * emitter.period;
      emitter.lastValue = v;
    } else {
      const ParticleCurveSample end = ParticleCurve::locate(1.0);
      storeSample(emitter, end);
      const double v = blendedEmission(b, end, u);
      emitter.accumulator += (v - emitter.lastValue) * emitter.period;
      if (b.loop) {
        emitter.lastValue = 0.0;
        emitter.phase = phase > 2.0 ? 0.0 : phase - 1.0;
      } else {
        emitter.emitting = 0;
        emitter.lastValue = v;
        emitter.phase = 0.0;
      }
      emitter.inversePeriod = 0.0;
    }
    if (emitter.accumulator > 1.0) {
      const double whole = std::floor(emitter.accumulator);
      emitter.accumulator -= whole;
      // More than a layer could ever hold is as good as the most.
      const int32_t n = whole < 2147483647.0 ? int32_t(whole) : 2147483647;
      emit(layerData, n);
      if (n > 0) m_owner->setEmittedThisFrame();
    }
  });
}

void ParticleLayer::emit(const ParticleLayerData& layerData, int32_t n) {
  if (n <= 0) return;
  const ParticleEmitterBlock& b = layerData.emitter;
  const ParticleParticlesBlock& p = layerData.particles;
  const int32_t pointCount = m_owner->emissionPointCount();
  int32_t limit = layerData.maximumParticles;
  if (pointCount > 0) {
    const double w = std::sqrt(double(pointCount)) * double(m_owner->density());
    const double scaledN = w * n, scaledLimit = w * limit;
    n = scaledN > 0.0 ? int32_t(std::min(scaledN, 2147483647.0)) : 0;
    limit = scaledLimit > 0.0 ? int32_t(std::min(scaledLimit, 2147483647.0)) : 0;
  }
  limit = std::min(limit, particleSettings().maxParticleLayerPointsCount);
  n = std::min(n, limit);
  if (n <= 0) return;
  const int64_t excess = int64_t(n) + emittedCount - limit;
  if (excess >= 1) {
    const int32_t missing = makeRoom(layerData, int32_t(std::min<int64_t>(excess, INT32_MAX)));
    emitter.accumulator = std::min(emitter.accumulator + missing, kAccumulatorLimit);
    n -= missing;
  }
  const ParticleCurveSample phase = cycleSample(emitter);
  const bool worldSpace = (flags & kLocalSpace) == 0;
  for (int32_t k = 0; k < n; ++k) {
    const Matrix34 t = emitterTransform();
    Vector3 pointOffset;
    if (pointCount > 0) {
      pointOffset = rotateByTranspose(t.axes, m_owner->emissionPoint(pick(pointCount)));
    }
    ++emittedCount;
    if (points.append(ParticlePoint()) < 0) {
      --emittedCount;
      return;
    }
    ParticlePoint& q = points[points.count() - 1];
    const double lifetime = drawBetween(b.lifetimeLow, b.lifetimeHigh, phase);
    if (lifetime == 0.0) {
      // A particle that would never age is not kept; the call ends here.
      removePoint(points.count() - 1);
      return;
    }
    q.birthTransform = t;
    if (b.shape == ParticleEmitterShape_Box) {
      q.position.z = float(uniform(b.boxMin.z, b.boxMax.z));
      q.position.y = float(uniform(b.boxMin.y, b.boxMax.y));
      q.position.x = float(uniform(b.boxMin.x, b.boxMax.x));
    } else if (b.shape == ParticleEmitterShape_Sphere) {
      double radius;
      if (pick(100) < 51) {
        radius =
            b.innerRadius + (b.outerRadius - b.innerRadius) * (1.0 / (9.0 * randomUnit() + 1.0));
      } else {
        radius = randomUnit() * b.innerRadius;
      }
      q.position = randomDirection(radius);
    }
    q.position.addVector3(b.offset).addVector3(pointOffset);
    q.velocity = Vector3(float(b.velocity[0].at(phase)), float(b.velocity[1].at(phase)),
                         float(b.velocity[2].at(phase)));
    q.velocity.z += float(uniform(-b.velocityJitter.z, b.velocityJitter.z));
    q.velocity.y += float(uniform(-b.velocityJitter.y, b.velocityJitter.y));
    q.velocity.x += float(uniform(-b.velocityJitter.x, b.velocityJitter.x));
    const double speed = drawBetween(b.speedLow, b.speedHigh, phase);
    if (speed != 0.0) q.velocity.addVector3(randomDirection(speed));
    q.sizeScale = float(drawBetween(b.sizeScaleLow, b.sizeScaleHigh, phase));
    q.spinScale = float(drawBetween(b.spinScaleLow, b.spinScaleHigh, phase));
    q.age = 0.0f;
    q.inverseLifetime = float(1.0 / lifetime);
    q.gravityDirection = Vector3(0.0f, -1.0f, 0.0f);
    if (worldSpace)
      q.gravityDirection = m_owner->inverseWorldTransform().axes.apply(q.gravityDirection);
    q.startFrame = 0.0f;
    q.frameDirection = 1.0f;
    const int32_t rows = layerData.frames.rowCount();
    // An effect without frame rows draws every particle from row 0.
    q.frameRow = rows > 0 ? uint8_t(std::min(pick(rows), 255)) : 0;
    if (p.frameMode == ParticleFrameMode_Rate) {
      const int32_t frames = layerData.frames.frameCount(q.frameRow);
      if (p.randomStartFrame && frames > 0) q.startFrame = float(pick(frames));
      q.frameDirection = p.randomFrameDirection && coinFalls() ? -1.0f : 1.0f;
    }
    if (p.randomFlipHorizontal && coinFalls()) q.flip |= kParticleFlipHorizontal;
    if (p.randomFlipVertical && coinFalls()) q.flip |= kParticleFlipVertical;
    q.frameRate = float(uniform(p.frameRateLow, p.frameRateHigh));
    q.startAngle = float(uniform(p.angleLow, p.angleHigh));
    q.spinDirection = p.randomSpinDirection && coinFalls() ? -1.0f : 1.0f;
    q.frame = uint8_t(std::min(std::max(q.startFrame, 0.0f), 255.0f));
    q.ageSeconds = 0.0;
    q.meanLayerScale = (layerScale.x + layerScale.y + layerScale.z) * 0.3333f;
  }
}

int32_t ParticleLayer::makeRoom(const ParticleLayerData& layerData, int32_t excess) {
  switch (layerData.replaceMethod) {
    case ParticleReplaceMethod_None:
      return excess;
    case ParticleReplaceMethod_Random: {
      const int32_t times = std::min(excess, points.count());
      for (int32_t k = 0; k < times; ++k) removePoint(pick(points.count()));
      return 0;
    }
    case ParticleReplaceMethod_ByAge: {
      // The oldest particles make room first.
      int32_t missing = excess;
      while (missing > 0 && points.count() > 0) {
        int32_t oldest = 0;
        for (int32_t i = 1; i < points.count(); ++i) {
          if (points[i].age > points[oldest].age) oldest = i;
        }
        removePoint(oldest);
        --missing;
      }
      return missing;
    }
    default:
      logError("Invalid replace method in particle layer %s", name().c_str());
      return 0;
  }
}
