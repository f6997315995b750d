// The pose base, its point array, the factory and the kinds without a live
// object (point, camera, volume), with the volume and segment distances.
#include "geometry/zelk_pose.h"

#include <cstring>
#include <new>

#include "core/log.h"

namespace {

// Indexed by `PoseType`, so the order must follow the enum, with the lookup name for
// `PoseType_ANY` last.
const char* const kPoseTypeNames[] = {"Point",  "Trigger", "Model",  "Camera",
                                      "Particle", "Light", "Volume", "((ANY))"};

bool endsWith(const char* text, const char* suffix) {
  const size_t n = std::strlen(text);
  const size_t m = std::strlen(suffix);
  return n >= m && std::memcmp(text + n - m, suffix, m) == 0;
}

}  // namespace

const char* poseTypeName(int32_t type) {
  if (type < 0 || type > PoseType_ANY) return nullptr;
  return kPoseTypeNames[type];
}

// ---------------------------------------------------------------------------
// Vector3Array

bool Vector3Array::resize(int32_t count) {
  if (count < 0) return false;
  const int32_t old = this->count();
  if (count == old) return true;
  if (count > old && count < m_capacity) {
    // Within the buffer: the vector was reserved to m_capacity, so this
    // neither moves the points nor allocates; the new points are zero.
    m_points.resize(size_t(count));
    return true;
  }
  // The new buffer is built aside, so a failed `reserve` leaves the old points in place; after it
  // the copy and the fill fit without allocating. From 10 points to 4 the first 4 stay; from 4 to
  // 10 the 4 stay and 6 zero points follow.
  std::vector<Vector3> points;
  try {
    points.reserve(size_t(count));
  } catch (const std::exception&) {
    return false;
  }
  const int32_t kept = count < old ? count : old;
  points.assign(m_points.begin(), m_points.begin() + kept);
  points.resize(size_t(count));
  m_points.swap(points);
  m_capacity = count;
  return true;
}

void Vector3Array::assign(const Vector3Array& other) {
  if (!resize(other.count())) return;
  for (int32_t i = 0; i < other.count(); ++i) m_points[size_t(i)] = other[i];
}

void Vector3Array::clear() {
  std::vector<Vector3>().swap(m_points);
  m_capacity = 0;
}

// ---------------------------------------------------------------------------
// Names and the factory

void copyPoseText(char (&field)[ZelkPose::kNameMax + 1], const char* text) {
  // The source may be the field itself or overlap it: copy through a
  // temporary before the field is cleared.
  char copy[ZelkPose::kNameMax + 1] = {};
  if (text) std::strncpy(copy, text, ZelkPose::kNameMax);
  std::memcpy(field, copy, sizeof copy);
}

void ZelkPose::setName(const char* text) { copyPoseText(m_name, text); }

ZelkPose* createPose(int32_t type) {
  switch (type) {
    case PoseType_POINT:
      return new (std::nothrow) ZelkPose_Point();
    case PoseType_TRIGGER:
      return new (std::nothrow) ZelkPose_Trigger();
    case PoseType_MODEL:
      return new (std::nothrow) ZelkPose_Model();
    case PoseType_CAMERA:
      return new (std::nothrow) ZelkPose_Camera();
    case PoseType_PARTICLE:
      return new (std::nothrow) ZelkPose_Particle();
    case PoseType_LIGHT:
      return new (std::nothrow) ZelkPose_Light();
    case PoseType_VOLUME:
      return new (std::nothrow) ZelkPose_Volume();
    default:
      // `PoseType_ANY` lands here too, as no pose has that kind. Null from a case above means the
      // memory ran out, and is not logged.
      logError("Can't create ZelkPose: invalid type requested: 0x%08X", unsigned(type));
      return nullptr;
  }
}

ZelkPose_Point::ZelkPose_Point(const char* name, const Matrix34& m) {
  setName(name);
  transform = m;
}

// ---------------------------------------------------------------------------
// Camera

ZelkPose_Camera::ZelkPose_Camera() : secondPose(0.0f) {}

// The four suffixes exclude one another, so the test order does not matter. A name cut at 127
// characters can lose its suffix and then reads as kind 0.
int32_t ZelkPose_Camera::cameraKind() const {
  const char* n = name();
  if (endsWith(n, ".fixed")) return 1;
  if (endsWith(n, ".line")) return 2;
  if (endsWith(n, ".pair")) return 3;
  if (endsWith(n, ".flyer")) return 4;
  return 0;
}

bool ZelkPose_Camera::hasSecondPose() const {
  const Vector3& x = secondPose.axes.row[0];
  return x.x != 0.0f || x.y != 0.0f || x.z != 0.0f;
}

void ZelkPose_Camera::copyPayloadTo(ZelkPose& other) const {
  auto* target = dynamic_cast<ZelkPose_Camera*>(&other);
  if (!target || target == this) return;
  std::memcpy(target->limits, limits, sizeof limits);
  target->minRange = minRange;
  target->maxRange = maxRange;
  target->secondPose = secondPose;
}

// ---------------------------------------------------------------------------
// Volume and the distances

void ZelkPose_Volume::copyPayloadTo(ZelkPose& other) const {
  auto* target = dynamic_cast<ZelkPose_Volume*>(&other);
  if (!target || target == this) return;
  target->outline.assign(outline);
}

// Walks the fan in outline order and returns from the first triangle that holds the point, so
// where triangles overlap the earlier one wins.
float ZelkPose_Volume::distanceTo(const Vector3& point, float low, float high) const {
  const int32_t n = outline.count();
  const Vector3& apex = transform.t;
  for (int32_t i = 0; i < n; ++i) {
    const Vector3* corners[3] = {&apex, &outline[i], &outline[(i + 1) % n]};
    float best = 1e8f;
    bool counted = false;
    for (const Vector3* c : corners) {
      const float offset = point.y - c->y;
      // Corners whose offset is not strictly inside the range are left out of the minimum. With
      // range -1 to 3, point height 5 and corner heights 4, 3 and 1, the offsets are 1, 2 and 4; 4
      // is dropped and 1 is kept.
      if (offset > low && offset < high) {
        counted = true;
        if (offset < best) best = offset;
      }
    }
    if (!counted) continue;
    // Barycentric coordinates in the ground plane (x, z).
    const float e1x = corners[1]->x - apex.x, e1z = corners[1]->z - apex.z;
    const float e2x = corners[2]->x - apex.x, e2z = corners[2]->z - apex.z;
    const float px = point.x - apex.x, pz = point.z - apex.z;
    const float det = e1x * e2z - e2x * e1z;
    if (det == 0.0f) continue;  // a flat triangle holds no point strictly
    // Dividing by the signed `det` makes the winding irrelevant. With edges (4, 0) and (0, 4) and
    // the point at (1, 1) from the apex, `det` is 16 and u and v are both 0.25, so the point is
    // inside.
    const float u = (px * e2z - e2x * pz) / det;
    const float v = (e1x * pz - px * e1z) / det;
    if (u > 0.0f && v > 0.0f && u + v < 1.0f) return best;
  }
  // With a negative `low` this lies below every accepted offset, so callers can tell a miss: -1
  // gives -2.
  return 2.0f * low;
}

float distanceToSegment(const Vector3& a, const Vector3& b, const Vector3& p) {
  Vector3 ab = b;
  ab.subtract(a);
  const float length = ab.length();
  if (length == 0.0f) return 1e4f;
  Vector3 d = ab;
  d.scaleVector3(1.0f / length);
  Vector3 ap = p;
  ap.subtract(a);
  // `d` has unit length, so `t` is the distance along the segment from a. For a = (0, 0, 0), b =
  // (10, 0, 0) and p = (3, 4, 0), `t` is 3 and the result 4; with p.x = 12 the foot lies past b
  // and 1e4 comes back.
  const float t = dot(ap, d);
  if (t < -0.01f || t > length) return 1e4f;
  const float dl = d.length();
  if (dl == 0.0f) return 1e4f;
  Vector3 pa = a;
  pa.subtract(p);
  return cross(pa, d).length() / dl;
}
