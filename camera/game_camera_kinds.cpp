// The poses of the game camera's kinds: the plain camera that turns to the
// character, the fixed camera, the camera on a line held by a rope, and the
// flyer that follows behind the character's eyes. A direction of no length
// (a camera at its look point, a camera straight above the eyes) keeps the
// axis or the position it had, so that no NaN reaches the smoothers.
#include <cmath>

#include "camera/game_camera.h"
#include "camera/game_camera_line.h"
#include "camera/game_camera_owner.h"
#include "camera/game_camera_settings.h"
#include "core/game_time.h"
#include "render/render_settings.h"
#include "world/scene_services.h"

namespace {

constexpr float kGameCameraDegree = 0.017453292f;
// The flyer's world ray test groups.
constexpr uint32_t kFlyerRayMask = 129;
// Band slack of the flyer's distance and the least eye movement that counts
// as a direction.
constexpr float kFlyerSlack = 0.05f;
constexpr float kFlyerMoveSquared = 0.001f;

// The vector at length 1 into `out`; false (and `out` unchanged) for one of
// no length or one that is not a number.
bool gameCameraUnit(const Vector3& v, Vector3& out) {
  const float length = v.length();
  if (!(length > 1e-6f) || !std::isfinite(length)) return false;
  out = Vector3(v.x / length, v.y / length, v.z / length);
  return true;
}

Vector3 gameCameraMinus(const Vector3& a, const Vector3& b) {
  return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vector3 gameCameraAdd(const Vector3& a, const Vector3& b, float s) {
  return Vector3(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s);
}

float gameCameraFlatDistance(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

void gameCameraNormaliseAxes(Matrix34& pose) {
  for (Vector3& axis : pose.axes.row) gameCameraUnit(axis, axis);
}

// The smoother's output for a new value: snapped on a changed frame,
// otherwise a new first stage and one step. A chain without stages passes
// the value on; a value that is not a number leaves the chain as it is.
Vector3 gameCameraSmooth(VectorSmoother& smoother, const Vector3& value, bool snap,
                         const TimeFrame& frame) {
  if (!isFinite(value)) return smoother.output();
  if (smoother.stageCount() == 0) return value;
  if (snap) {
    smoother.reset(value, frame);
  } else {
    smoother.setStage(0, value, frame);
    smoother.update(frame);
  }
  return smoother.output();
}

}  // namespace

bool GameCamera::characterPosition(Vector3& out) const {
  GameCameraCharacter character;
  if (!m_owner || !m_owner->mainCharacter(character)) {
    out = Vector3();
    return false;
  }
  out = character.world.t;
  return true;
}

void GameCamera::computeLookTarget(const Vector3& cameraPosition, const TimeFrame& frame) {
  GameCameraCharacter character;
  if (!m_owner || !m_owner->mainCharacter(character)) return;
  const GameCameraSettings& s = gameCameraSettings();
  const bool changed = hasFlag(kFlagChanged);
  const Vector3 c = character.world.t;
  Vector3 p = m_owner->currentPose().t;
  if (changed) {
    p = cameraPosition;
    m_anchor = c;
  }
  const Vector3& facing = character.world.axes.row[0];
  Vector3 n;
  if (!gameCameraUnit(Vector3(facing.x, 0.0f, facing.z), n)) n = Vector3();
  const float h = gameCameraFlatDistance(p, c);
  const float coeff = m_active.kind == 4 ? s.flyerOffsetCoeff : s.eyeOffsetCoeff;
  float k = std::fmin(h, s.eyeOffsetMaxRange) - s.eyeOffsetMinRange;
  k = (k > 0.0f ? k : 0.0f) * coeff;
  const Vector3 target = gameCameraAdd(c, n, k);

  // The test is made; the look point follows the target either way.
  float x = 0.0f, y = 0.0f;
  const RenderSettings& screen = renderSettings();
  m_inDeadZone = m_owner->worldToScreen(c, x, y) && x >= s.deadZoneLeft &&
                 x <= float(screen.sfVirtualWidth) - s.deadZoneRight && y >= s.deadZoneTop &&
                 y <= float(screen.sfVirtualHeight) - s.deadZoneBottom;
  m_lookPoint = target;
  m_anchor = target;
  m_lookPoint = gameCameraSmooth(m_lookSmoother, target, changed, frame);
}

void GameCamera::lookFrom(Matrix34& pose) {
  m_lastPosition = pose.t;
  gameCameraUnit(gameCameraMinus(m_lookPoint, pose.t), pose.axes.row[2]);
}

void GameCamera::orient(Matrix34& pose, int32_t mode) const {
  Vector3 d = pose.axes.row[2];
  if (mode == 1) {
    Vector3 own(0.0f, 0.0f, 1.0f);
    gameCameraUnit(m_active.pose.transform.axes.row[2], own);
    const float y = std::fmax(-1.0f, std::fmin(1.0f, own.y));
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    if (flat > 1e-6f) {
      const float scale = std::sqrt(1.0f - y * y) / flat;
      d = Vector3(d.x * scale, y, d.z * scale);
    }
  }
  Vector3 z;
  if (!gameCameraUnit(Vector3(-d.x, -d.y, -d.z), z)) return;
  Vector3 x = pose.axes.row[0];
  gameCameraUnit(cross(Vector3(0.0f, 1.0f, 0.0f), z), x);
  Vector3 y = pose.axes.row[1];
  gameCameraUnit(cross(z, x), y);
  pose.axes.row[0] = x;
  pose.axes.row[1] = y;
  pose.axes.row[2] = z;
}

void GameCamera::pullBack(Matrix34& pose) const {
  if (m_active.parameter == 0.0f) return;
  Vector3 z;
  if (!gameCameraUnit(pose.axes.row[2], z)) return;
  pose.t = gameCameraAdd(pose.t, z, -m_active.parameter);
}

void GameCamera::computeKindPose(Matrix34& out, const TimeFrame& frame) {
  const GameCameraSettings& s = gameCameraSettings();
  const bool changed = hasFlag(kFlagChanged);
  gameCameraNormaliseAxes(m_workingPose.transform);
  // The waypoint kinds start from the waypoint each frame; only the flyer
  // keeps its place in the working pose.
  Matrix34 pose = m_workingPose.transform;
  const float r = s.ropeLength;
  switch (m_active.kind) {
    case 1:
    case 3:
      pullBack(pose);
      pose.axes.row[2].scaleVector3(-1.0f);
      break;
    case 2: {
      const GameCameraLine line(pose.t, m_workingPose2.transform.t);
      Vector3 c;
      if (characterPosition(c)) m_lookPoint = c;
      computeLookTarget(line.pointAtRadius(m_lookPoint, r), frame);
      Vector3 p = line.pointAtRadius(m_lookPoint, r);
      if (m_workingPose2.name()[0] != 0 && !changed) {
        p = line.ropeFollow(m_lastPosition, m_lookPoint, r);
      }
      pose.t = line.clamp(p);
      lookFrom(pose);
      pullBack(pose);
      orient(pose, 1);
      break;
    }
    case 4:
      computeFlyerPose(pose, frame);
      break;
    default:
      computeLookTarget(pose.t, frame);
      lookFrom(pose);
      pullBack(pose);
      orient(pose, 1);
      break;
  }
  m_flags &= ~kFlagChanged;
  out = pose;
}

void GameCamera::computeFlyerPose(Matrix34& out, const TimeFrame& frame) {
  const GameCameraSettings& s = gameCameraSettings();
  const bool changed = hasFlag(kFlagChanged);
  const float angle = s.flyerAngle * kGameCameraDegree;
  const float parameter = m_active.parameter;
  Matrix34& pose = m_workingPose.transform;

  // 1. The eye basis; without a main character the last one.
  Matrix34 eye = m_workingPose2.transform;
  GameCameraCharacter character;
  if (m_owner && m_owner->mainCharacter(character)) {
    eye = character.facingBasis;
    eye.axes.row[2].scaleVector3(-1.0f);
    eye.t.y += character.eyeHeight;
  }
  const Vector3 v = eye.axes.row[2];

  // 2. A changed frame places the flyer behind the eyes, raised by the
  // angle.
  if (changed) {
    m_flags |= kFlagFlyerPlaced;
    pose = eye;
    const Vector3 y = eye.axes.row[1], z = eye.axes.row[2];
    const float ca = std::cos(angle), sa = std::sin(angle);
    pose.axes.row[1] = Vector3(ca * y.x + sa * z.x, ca * y.y + sa * z.y, ca * y.z + sa * z.z);
    pose.axes.row[2] = Vector3(ca * z.x - sa * y.x, ca * z.y - sa * y.y, ca * z.z - sa * y.z);
    pose.t = gameCameraAdd(pose.t, pose.axes.row[2], -parameter * s.flyerMaxDistance);
    m_flags |= kFlagWorkingPosesSet;
    m_workingPose2.transform = eye;
  }

  // 3. and 4. Back into the band of distances, else a drift round the eyes
  // towards behind the character.
  const Vector3 toEye(eye.t.x - pose.t.x, 0.0f, eye.t.z - pose.t.z);
  const float d = toEye.length();
  Vector3 unitToEye;
  const bool hasDirection = gameCameraUnit(toEye, unitToEye);
  Vector3 m = gameCameraMinus(eye.t, m_workingPose2.transform.t);
  if (dot(m, m) > kFlyerMoveSquared) gameCameraUnit(m, m);
  if (hasDirection) {
    bool moved = false;
    Vector3 along;
    if (d - parameter * s.flyerMaxDistance > kFlyerSlack) {
      if (gameCameraUnit(gameCameraAdd(m, unitToEye, 1.0f), along)) {
        pose.t = gameCameraAdd(pose.t, along, d - parameter * s.flyerMaxDistance);
        moved = true;
      }
    } else if (parameter * s.flyerMinDistance - d > kFlyerSlack) {
      if (gameCameraUnit(gameCameraMinus(unitToEye, m), along)) {
        pose.t = gameCameraAdd(pose.t, along, d - parameter * s.flyerMinDistance);
        moved = true;
      }
    }
    if (!moved && gameCameraUnit(gameCameraAdd(unitToEye, v, s.flyerAlignSpeed), along)) {
      pose.t = gameCameraAdd(eye.t, along, -d);
    }
  }

  // 5. The height over the eyes.
  pose.t.y = gameCameraFlatDistance(pose.t, eye.t) * std::tan(angle) + eye.t.y;

  // 6. The view turns to the look point from the smoothed place.
  Matrix34 view = pose;
  view.t = gameCameraSmooth(m_flyerSmoother, pose.t, changed, frame);
  computeLookTarget(view.t, frame);
  lookFrom(view);
  pose.axes = view.axes;

  // 7. The obstacle test along the ground from the eyes to the camera.
  Matrix34 result = pose;
  const bool tested = s.flyerPhysicsTest;
  if (tested) {
    pullBack(result);
    const Vector3 origin(eye.t.x, result.t.y, eye.t.z);
    Vector3 ray;
    const Vector3 flat(result.t.x - origin.x, 0.0f, result.t.z - origin.z);
    if (gameCameraUnit(flat, ray)) {
      const float length = flat.length() + s.flyerPhysicsOffset;
      float free = length;
      sceneRayCaster().castRay(origin, ray, length, kFlyerRayMask, free, nullptr);
      if (std::isfinite(free)) {
        const float place = std::fmax(free - s.flyerPhysicsOffset, 0.0f);
        result.t = gameCameraAdd(origin, ray, place);
      }
    }
  }

  // 8. and 9.
  result.t = gameCameraSmooth(m_positionSmoother, result.t, changed, frame);
  m_workingPose2.transform = eye;
  if (!tested) pullBack(result);
  orient(result, 2);
  out = result;
}
