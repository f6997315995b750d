// The pose side of head tracking: the hands' fade, the idle wander and the
// turn of one tracked bone towards the tracker's point.
#include <cmath>

#include "animation/bone_table.h"
#include "animation/head_tracker.h"
#include "animation/model_animation_component.h"
#include "core/quaternion.h"
#include "objects/model.h"

namespace {

constexpr float kPi = 3.14159265f;
// Where neither hand bone exists.
constexpr float kNoHand = 100000.0f;

float dot3(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// False, with `v` unchanged, when it has no usable length.
bool normalise(Vector3& v) {
  const float length = v.length();
  if (!(length > 1e-12f) || !std::isfinite(length)) return false;
  v.scaleVector3(1.0f / length);
  return true;
}

Quaternion rotationOf(const PoseTransform& p) {
  return Quaternion(p.rotation[0], p.rotation[1], p.rotation[2], p.rotation[3]);
}

void setRotation(PoseTransform& p, const Quaternion& q) {
  p.rotation[0] = q.x;
  p.rotation[1] = q.y;
  p.rotation[2] = q.z;
  p.rotation[3] = q.w;
}

// Position and scale (1 − t)·a + t·b, rotation slerp(a, b, t).
PoseTransform blendPose(const PoseTransform& a, const PoseTransform& b, const Quaternion& bRotation,
                        float t) {
  PoseTransform out;
  for (int c = 0; c < 3; ++c) {
    out.position[c] = (1.0f - t) * a.position[c] + t * b.position[c];
    out.scale[c] = (1.0f - t) * a.scale[c] + t * b.scale[c];
  }
  Quaternion q;
  q.slerp(rotationOf(a), bRotation, t);
  setRotation(out, q);
  return out;
}

// a.x·sin(p.x·t) + a.y·cos(p.y·t) + a.z·sin(p.z·t), or with cos and sin
// swapped for the vertical terms.
float wanderX(const Vector3& a, const Vector3& p, double t) {
  return float(a.x * std::sin(p.x * t) + a.y * std::cos(p.y * t) + a.z * std::sin(p.z * t));
}
float wanderY(const Vector3& a, const Vector3& p, double t) {
  return float(a.x * std::cos(p.x * t) + a.y * std::sin(p.y * t) + a.z * std::cos(p.z * t));
}

// Only the part of a flick beyond its limits counts: the limit itself.
float flick(float value, const Vector3& limits) {
  if (value < limits.x) return limits.x;
  if (value > limits.y) return limits.y;
  return 0.0f;
}

}  // namespace

float handsDistanceWeight(const BoneTable& table, const Vector3& bonePosition) {
  const TrackerSettings& s = trackerSettings();
  float nearest = kNoHand;
  for (const char* hand : {"bip01 l hand", "bip01 r hand"}) {
    const int32_t index = table.find(hand);
    if (index < 0) continue;
    Vector3 d = table.bones[size_t(index)].modelMatrix.t;
    d.subtract(bonePosition);
    const float distance = d.length();
    if (distance < nearest) nearest = distance;
  }
  if (nearest > s.maxHandsDistance) return 1.0f;
  if (nearest < s.minHandsDistance) return 0.0f;
  const float span = s.maxHandsDistance - s.minHandsDistance;
  // Equal limits leave only the point on them, which counts as near.
  return span > 0.0f ? (nearest - s.minHandsDistance) / span : 0.0f;
}

Vector3 idleLookDirection(int32_t mode, double t) {
  const TrackerSettings& s = trackerSettings();
  float x = 0.0f;
  float y = 0.0f;
  if (mode == 0) {
    x = wanderX(s.ampX, s.phaseX, t) + flick(wanderX(s.flickAmpX, s.flickPhaseX, t), s.flickLimX);
    y = wanderY(s.ampY, s.phaseY, t) + flick(wanderY(s.flickAmpY, s.flickPhaseY, t), s.flickLimY);
  } else if (mode == 1 || mode == 2) {
    x = wanderX(s.headAmpX, s.headPhaseX, t);
    y = wanderY(s.headAmpY, s.headPhaseY, t);
  } else {
    return Vector3();
  }
  Vector3 out(x, y, 10.0f);
  normalise(out);
  return out;
}

bool solveTracking(ModelAnimationComponent& component, TrackerBoneRecord& record,
                   PoseTransform& current, const PoseTransform& rest, int32_t boneIndex,
                   const TimeFrame& time, float handsWeight) {
  Model& model = component.model();
  if (!(record.flags & TrackerBoneRecord::kSmoothingStarted)) {
    record.smoother.setAll(rotationOf(current), time);
    record.flags |= TrackerBoneRecord::kSmoothingStarted;
  }
  Matrix34 parentWorld(1.0f);
  if (!model.getParentBoneWorldTransform(parentWorld, boneIndex)) return false;

  const Matrix34 local = poseMatrix(current);
  Matrix34 world = local;
  parentWorld.transform(world);

  Vector3 d(0.0f, 0.0f, 1.0f);
  if (handsWeight != 0.0f) {
    const float range = model.lookDistance * record.rangeFactor;
    Vector3 point;
    HeadTracker tracker(model, component.tracker());
    if (tracker.lookPosition(point, world.t, range)) {
      Matrix34 inverse(1.0f);
      inverse.setInverse(world);
      inverse.transformPoint(point);
      d = Vector3(-point.x, -point.y, -point.z);
      if (dot3(d, d) > 0.00001f) {
        normalise(d);
      } else {
        d = Vector3(0.0f, 0.0f, 1.0f);
      }
    }
  }
  const Vector3 wander = idleLookDirection(record.mode, time.game().total);
  d = Vector3(d.x + wander.x, d.y + wander.y, d.z);

  // The look frame: Z along d, Y square to d and the X axis. A direction
  // along X (or none) gives no frame: the bone keeps its animated turn.
  const Quaternion animated = rotationOf(current);
  Quaternion look = animated;
  Vector3 r1;
  if (normalise(d) && normalise(r1 = cross(d, Vector3(1.0f, 0.0f, 0.0f)))) {
    Vector3 r0 = cross(r1, d);
    normalise(r0);
    const Matrix33 turn = quaternionToMatrix3(animated);
    Matrix33 frame;
    frame.row[0] = turn.apply(r0);
    frame.row[1] = turn.apply(r1);
    frame.row[2] = turn.apply(d);
    look = Quaternion::fromMatrix(frame);
  }

  // The looked pose: placed towards the rest pose, turned towards the look
  // by the bone's tracker weight.
  const float weight = record.weight;
  PoseTransform looked = blendPose(current, rest, animated, weight);
  Quaternion lookedRotation;
  lookedRotation.slerp(animated, look, weight);
  setRotation(looked, lookedRotation);

  // Beyond the angle limit from the rest turn the look is dropped. The
  // angle is taken between the rotations, whichever sign their quaternions
  // carry.
  const Quaternion restRotation = rotationOf(rest);
  float cosine = std::fabs(lookedRotation.x * restRotation.x + lookedRotation.y * restRotation.y +
                           lookedRotation.z * restRotation.z + lookedRotation.w * restRotation.w);
  if (cosine > 1.0f) cosine = 1.0f;
  const float angle = 2.0f * std::acos(cosine);
  PoseTransform result = current;
  if (!(std::fabs(angle) > trackerSettings().angleLimit * kPi)) {
    result = blendPose(current, looked, lookedRotation, handsWeight);
  }

  if (record.smoother.stageCount() > 0) {
    record.smoother.setTarget(rotationOf(result), time);
    record.smoother.follow(time);
    setRotation(result, record.smoother.output());
  }
  current = result;
  return true;
}
