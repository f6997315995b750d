// The particles' life after birth: ageing through the life curves, the
// motion step with gravity and the nine drag kinds, the kill box and the
// transform pass that places the particles in the world.
#include <algorithm>
#include <cmath>

#include "objects/particle_layer.h"
#include "objects/particle_layer_steps.h"
#include "objects/particle_owner.h"
#include "objects/zelk_particle_data.h"

namespace {

// The velocity after drag of kind `kind` with coefficient k over dt for a
// particle of size s.
Vector3 applyDrag(uint32_t kind, const Vector3& v, double k, double dt, double s) {
  const double kdt = k * dt;
  auto perComponent = [&](double factor, int power) {
    auto one = [&](float c) {
      const double cd = c;
      return float(cd - factor * (power == 2 ? cd * cd : cd * cd * cd));
    };
    return Vector3(one(v.x), one(v.y), one(v.z));
  };
  switch (kind) {
    case 0: {
      const double speed = v.length();
      if (speed == 0.0) return v;
      const double kept = std::max(0.0, speed * (1.0 - kdt));
      Vector3 out = v;
      return out.scaleVector3(float(kept / speed));
    }
    case 1:
    case 2: {
      const double factor = kind == 1 ? kdt * s : kdt * s * s;
      Vector3 out = v;
      return out.scaleVector3(float(1.0 - factor));
    }
    case 3: {
      const double speed = v.length();
      const double product = (1.0 - kdt) * speed * speed;
      if (!(product > 0.0) || speed == 0.0) return Vector3();
      Vector3 out = v;
      return out.scaleVector3(float(product / speed));
    }
    case 4:
      return perComponent(kdt * s, 2);
    case 5:
      return perComponent(kdt * s * s, 2);
    case 6:
      return perComponent(kdt, 3);
    case 7:
      return perComponent(kdt * s, 3);
    case 8:
      return perComponent(kdt * s * s, 3);
    default:
      return v;
  }
}

void motionStep(ParticlePoint& q, const ParticleParticlesBlock& p, double dt, double size) {
  if (p.gravity != 0.0f) {
    Vector3 pull = q.gravityDirection;
    q.velocity.addVector3(pull.scaleVector3(float(p.gravity * dt)));
  }
  q.velocity = applyDrag(p.dragKind, q.velocity, p.dragCoefficient, dt, size);
  Vector3 travel = q.velocity;
  q.position.addVector3(travel.scaleVector3(float(dt)));
}

// The frame of a point in a row of `frames` frames, always inside the row.
int32_t frameOf(const ParticlePoint& q, uint32_t mode, int32_t frames) {
  if (frames <= 0) return 0;
  if (mode == ParticleFrameMode_Age) {
    // An age of exactly 1 would name the frame one past the row's end.
    const double f = std::floor(double(q.age) * frames);
    return f >= 0.0 ? int32_t(std::min(f, double(frames - 1))) : 0;
  }
  if (mode == ParticleFrameMode_Rate) {
    double f = q.ageSeconds * q.frameRate * q.frameDirection + q.startFrame;
    f = std::fmod(f, double(frames));
    if (f < 0.0) f += frames;
    // fmod of a non-finite value is NaN; such a particle shows frame 0.
    if (!(f >= 0.0 && f < frames)) return 0;
    return int32_t(f);
  }
  return 0;
}

}  // namespace

void ParticleLayer::agePoints(const ParticleLayerData& layerData, const TimeFrame& step,
                              bool full) {
  const ParticleParticlesBlock& p = layerData.particles;
  const double dt = step.game().delta;
  const bool stretching = p.stretchByVelocity != 0;
  const bool planeXZ = layerData.orientationPlane == ParticleOrientationPlane_XZ;
  for (int32_t i = 0; i < points.count();) {
    ParticlePoint& q = points[i];
    q.age = float(q.age + q.inverseLifetime * dt);
    // Also drops a particle whose age is not a number.
    if (!(q.age >= 0.0f && q.age <= 1.0f)) {
      removePoint(i);
      continue;
    }
    const ParticleCurveSample life = ParticleCurve::locate(q.age);
    q.lifeI = life.i;
    q.lifeJ = life.j;
    q.lifeFraction = life.fraction;
    const double sizeCurve = p.life(ParticleLifeCurve_Size).at(life);
    if (full) {
      q.ageSeconds += dt;
      q.frame =
          uint8_t(std::min(frameOf(q, p.frameMode, layerData.frames.frameCount(q.frameRow)), 255));
      q.colour[0] = float(p.life(ParticleLifeCurve_Red).at(life));
      q.colour[1] = float(p.life(ParticleLifeCurve_Green).at(life));
      q.colour[2] = float(p.life(ParticleLifeCurve_Blue).at(life));
      q.colour[3] = float(p.life(ParticleLifeCurve_Alpha).at(life));
      const float half = float(q.sizeScale * sizeCurve);
      q.halfWidth = q.halfHeight = half;
      const float angle = q.startAngle + q.spinScale * q.spinDirection *
                                             float(p.life(ParticleLifeCurve_Rotation).at(life));
      motionStep(q, p, dt, half);
      if (stretching) {
        q.halfHeight *=
            float(q.velocity.length() * p.life(ParticleLifeCurve_Stretch).at(life) + 1.0);
      }
      const float s = std::sin(angle), c = std::cos(angle);
      q.up = planeXZ ? Vector3(s, 0.0f, c) : Vector3(s, c, 0.0f);
      const float length = q.up.length();
      if (length > 0.0f) q.up.scaleVector3(1.0f / length);
    } else {
      const double size = q.sizeScale * sizeCurve;
      q.halfWidth = q.halfHeight = float(0.5 * size);
      motionStep(q, p, dt, size);
      q.up = Vector3(0.0f, 1.0f, 0.0f);
    }
    ++i;
  }
}

void ParticleLayer::applyKillBox(const ParticleLayerData& layerData) {
  if (layerData.killBoxMode != 1) return;
  const Vector3 lo(layerData.killBoxMin.x * layerScale.x, layerData.killBoxMin.y * layerScale.y,
                   layerData.killBoxMin.z * layerScale.z);
  const Vector3 hi(layerData.killBoxMax.x * layerScale.x, layerData.killBoxMax.y * layerScale.y,
                   layerData.killBoxMax.z * layerScale.z);
  for (int32_t i = 0; i < points.count();) {
    const Vector3& at = points[i].position;
    const bool inside =
        at.x > lo.x && at.x < hi.x && at.y > lo.y && at.y < hi.y && at.z > lo.z && at.z < hi.z;
    if (inside) {
      ++i;
    } else {
      removePoint(i);
    }
  }
}

void ParticleLayer::move(const ParticleLayerData& layerData, const TimeFrame& time, bool full,
                         bool inView) {
  if (points.count() == 0 || time.game().delta == 0.0) return;
  if (full) {
    TimeFrame frame = time;
    forEachStep(frame, kMotionStep, layerData.timeScale,
                [&](const TimeFrame& step) { agePoints(layerData, step, inView); });
    applyKillBox(layerData);
  } else if (!(flags & kLocalSpace)) {
    return;
  }
  transformPass(layerData, full, full && inView);
}

void ParticleLayer::transformPass(const ParticleLayerData& layerData, bool full,
                                  bool coloursFresh) {
  const Matrix34 emitterNow = emitterTransform();
  const bool local = (flags & kLocalSpace) != 0;
  const bool stretching = layerData.particles.stretchByVelocity != 0;
  const float* multiplier = layerData.colourMultiplier;
  for (ParticlePoint& q : points) {
    const Matrix34& m = local ? emitterNow : q.birthTransform;
    q.worldPosition = q.position;
    m.transformPoint(q.worldPosition);
    q.worldCopy = q.worldPosition;
    // Sizes and the up vector were built afresh by this update's ageing;
    // outside a full update they already hold their world values, and only
    // the positions follow the emitter.
    if (!full) continue;
    if (stretching) {
      m.rotateVector(q.up);
      q.worldVelocity = q.velocity;
      m.rotateVector(q.worldVelocity);
    }
    q.halfWidth *= q.meanLayerScale;
    q.halfHeight *= q.meanLayerScale;
    const float squared = dot(q.up, q.up);
    if (squared > 1e-6f) {
      q.up.scaleVector3(1.0f / std::sqrt(squared));
    } else {
      q.up = Vector3(0.0f, 1.0f, 0.0f);
    }
    // Only the in-view ageing sets the colours; scaling them again
    // otherwise would compound the multiplier frame after frame.
    if (coloursFresh) {
      for (int c = 0; c < 4; ++c) q.colour[c] *= multiplier[c];
    }
  }
}
