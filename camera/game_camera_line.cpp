/*
 * Places points on a segment by one number, the signed distance t from its first point along a
 * unit direction. Projection, clamping, the radius point and the rope all work through that t.
 */
#include "camera/game_camera_line.h"

#include <cmath>

namespace {

Vector3 gameCameraLineAlong(const Vector3& from, const Vector3& u, float t) {
  return Vector3(from.x + u.x * t, from.y + u.y * t, from.z + u.z * t);
}

}  // namespace

GameCameraLine::GameCameraLine(const Vector3& a, const Vector3& b) : m_a(a), m_b(b) {
  const Vector3 d(b.x - a.x, b.y - a.y, b.z - a.z);
  const float length = d.length();
  if (length > 0.0f && std::isfinite(length)) {
    m_length = length;
    m_u = Vector3(d.x / length, d.y / length, d.z / length);
  }
}

float GameCameraLine::along(const Vector3& p) const {
  return dot(Vector3(p.x - m_a.x, p.y - m_a.y, p.z - m_a.z), m_u);
}

Vector3 GameCameraLine::project(const Vector3& q) const {
  return gameCameraLineAlong(m_a, m_u, along(q));
}

Vector3 GameCameraLine::clamp(const Vector3& p) const {
  if (m_length == 0.0f) return m_a;
  const float t = along(p);
  if (t < 0.0f) return m_a;
  if (t > m_length) return m_b;
  return p;
}

Vector3 GameCameraLine::pointAtRadius(const Vector3& q, float r) const {
  Vector3 p = project(q);
  const Vector3 off(q.x - p.x, q.y - p.y, q.z - p.z);
  const float rest = r * r - dot(off, off);
  // A right triangle gives the step back from the foot: with q 3 away from the line and r = 5,
  // rest is 16 and the point lies 4 before the foot.
  if (rest > 0.0f) p = gameCameraLineAlong(p, m_u, -std::sqrt(rest));
  return clamp(p);
}

Vector3 GameCameraLine::ropeFollow(const Vector3& last, const Vector3& q, float r) const {
  const Vector3 p = project(q);
  const Vector3 pull(p.x - last.x, p.y - last.y, p.z - last.z);
  const float d = pull.length();
  Vector3 moved = last;
  if (d > 0.0f) {
    // A foot 4 away on a rope of 1 gives 0.75, leaving a distance of r; a slack rope gives 0.
    const float step = d - r > 0.0f ? (d - r) / d : 0.0f;
    moved = gameCameraLineAlong(last, pull, step);
  }
  return project(moved);
}
