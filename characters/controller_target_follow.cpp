// The follow target: a place on the grid beside the followed model, facing
// it, renewed at most once an update period; and the follower's run choice.
#include <cmath>

#include "characters/controller_target.h"
#include "characters/controller_target_world.h"
#include "core/field_io.h"
#include "core/log.h"
#include "objects/game_object.h"

namespace {

// pi / 16: 32 candidate places around the followed model.
constexpr float kCandidateStep = 0.19634955f;
constexpr int32_t kCandidates = 32;
// A new place closer than this share of near + far is not worth a walk.
constexpr float kSlack = 0.6f;

float distance(const Vector3& a, const Vector3& b) {
  Vector3 d = a;
  d.subtract(b);
  return d.length();
}

}  // namespace

ControllerTarget_FOLLOW::ControllerTarget_FOLLOW(const char* modelName, float nearDistance,
                                                 float farDistance)
    : m_near(nearDistance), m_far(farDistance) {
  // Only the handle is kept, not the name. A miss leaves a target whose step, updateRun and
  // getAimPose all return false.
  m_followed = controllerTargetWorld().findObject(modelName);
  if (m_followed.isNull()) {
    logError("Expected object [%s] for character target (follow mode)", modelName ? modelName : "");
  }
}

// Resolves the handle anew on each call, because the model may have gone since the last one.
bool ControllerTarget_FOLLOW::followedTransform(Matrix34& out) const {
  if (m_followed.isNull()) return false;
  GameObject* object = m_followed.get();
  return object && object->getWorldTransform(out);
}

bool ControllerTarget_FOLLOW::step(const TimeFrame& frame, Matrix34& destination,
                                   const Matrix34& current, const Matrix34& currentDestination,
                                   bool idle) {
  // The initial -1 becomes 0 on the first call, so the first update also waits a full period: with
  // 2 seconds and steps of 0.5 it comes on the fourth call.
  if (m_timer < 0.0) m_timer = 0.0;
  m_timer += frame.game().delta;
  if (m_timer < double(companionFollowSettings().companionUpdatePeriod)) return false;
  // Restarted before the checks below, so a failed attempt is retried only after another period.
  m_timer = 0.0;

  Matrix34 followed;
  if (!followedTransform(followed)) return false;
  GameObject* object = m_followed.get();
  const float d = distance(current.t, followed.t);
  // With near 1 and far 5 this is 3.6: up to 3.6 there is no new place, between 3.6 and 5 only a
  // follower already walking gets one, and from 5 an idle one sets off too.
  const float close = (m_near + m_far) * kSlack;
  if (d <= close) return false;
  if (d < m_far && idle) return false;

  ControllerTargetWorld& world = controllerTargetWorld();
  if (!world.hasGrid(*object)) return false;
  bool found = false;
  Vector3 candidate;
  // The first place the grid accepts wins. Offsets turn with the followed model, and index 0 lies
  // along its z axis, which is beside it because models face along x.
  for (int32_t i = 0; i < kCandidates && !found; ++i) {
    const float angle = float(i) * kCandidateStep;
    Vector3 offset(m_near * std::sin(angle), 0.0f, m_near * std::cos(angle));
    followed.rotateVector(offset);
    candidate = followed.t;
    candidate.addVector3(offset);
    found = world.placeOnGrid(*object, candidate);
  }
  if (!found) return false;

  // Starting from the current pose keeps the present facing when getAimPose finds no direction and
  // writes nothing.
  Matrix34 next = current;
  next.t = candidate;
  getAimPose(next.axes, current, true);
  // A walk under way is not redirected for a place close to the one it already heads for.
  if (!idle && distance(candidate, currentDestination.t) <= close) return false;
  destination = next;
  return true;
}

bool ControllerTarget_FOLLOW::updateRun(const Matrix34& current, bool& run) {
  Matrix34 followed;
  if (!followedTransform(followed)) return false;
  const float d = distance(current.t, followed.t);
  // The two limits keep the gait from flickering: with far 5 and coefficient 1.5, running starts
  // beyond 7.5 and ends below 5, and in between the flag stays as it was.
  if (!run && d > m_far * companionFollowSettings().distanceRunCompanionCoeff) {
    run = true;
  } else if (run && d < m_far) {
    run = false;
  }
  return true;
}

bool ControllerTarget_FOLLOW::getAimPose(Matrix33& rotation, const Matrix34& current,
                                         bool force) {
  Matrix34 followed;
  if (!followedTransform(followed)) return false;
  // Height is left out so that the facing stays level: a difference of (3, 2, 4) has length 5 here
  // and gives the direction (0.6, 0, 0.8).
  Vector3 f(followed.t.x - current.t.x, 0.0f, followed.t.z - current.t.z);
  const float length = f.length();
  // Standing on the followed model's spot gives no direction to face.
  if (!(length > 0.0f)) return false;
  f.scaleVector3(1.0f / length);
  if (!force && std::fabs(dot(current.axes.row[0], f)) >
                    companionFollowSettings().maxSinAngleCompanion) {
    return false;
  }
  rotation.row[0] = Vector3(f.x, 0.0f, f.z);
  rotation.row[1] = Vector3(0.0f, 1.0f, 0.0f);
  rotation.row[2] = Vector3(f.z, 0.0f, -f.x);
  return true;
}

int32_t ControllerTarget_FOLLOW::save(DataStream& stream) {
  FieldWriter w(stream);
  w.u32(m_followed.value()).f32(m_near).f32(m_far);
  return w.result();
}

int32_t ControllerTarget_FOLLOW::load(DataStream& stream) {
  FieldReader r(stream);
  uint32_t handle = 0;
  float nearDistance = 0.0f, farDistance = 0.0f;
  r.u32(handle).f32(nearDistance).f32(farDistance);
  // The fields are assigned only after a full read, so a failed one leaves the target as it was.
  if (!r) return r.result();
  m_followed = ObjectHandle(handle);
  m_near = nearDistance;
  m_far = farDistance;
  return r.result();
}
