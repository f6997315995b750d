// The segment of a ".line" camera, from its waypoint to its second point:
// projection onto the line, clamping to the segment, the line point at a
// radius from a point and the rope that drags the camera along the line. A
// segment of no length is the one point of its waypoint.
#pragma once

#include "core/vector3.h"

class GameCameraLine {
 public:
  GameCameraLine(const Vector3& a, const Vector3& b);

  // The foot of `q` on the line through a along its direction.
  Vector3 project(const Vector3& q) const;
  // A point of the line moved onto the segment: before a it is a, beyond b
  // it is b.
  Vector3 clamp(const Vector3& p) const;
  // The point of the segment on the waypoint's side of q's foot at
  // distance r from q where the line comes that near, else the foot;
  // clamped to the segment.
  Vector3 pointAtRadius(const Vector3& q, float r) const;
  // The last position `last` dragged along the line by a rope of length r
  // towards q's foot, then projected onto the line.
  Vector3 ropeFollow(const Vector3& last, const Vector3& q, float r) const;

  float length() const { return m_length; }
  // How far along the segment the foot of p lies (0 at the waypoint).
  float along(const Vector3& p) const;

 private:
  Vector3 m_a;
  Vector3 m_b;
  Vector3 m_u;  // unit direction; zero for a segment of no length
  float m_length = 0.0f;
};
