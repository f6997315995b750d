// Rotation quaternions (x, y, z, w), identity (0, 0, 0, 1), and their
// conversion to and from the row-vector rotation matrices of matrix34.h.
#pragma once

#include <cmath>

struct Matrix33;

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  Quaternion() = default;
  Quaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

  static Quaternion fromMatrix(const Matrix33& m);
  // this = the spherical interpolation from a to b by t, the shorter way;
  // a when the two are equal or opposite.
  Quaternion& slerp(const Quaternion& a, const Quaternion& b, float t);
  // Multiplies the four components by 1 / length.
  Quaternion& normalize();

  bool operator==(const Quaternion& o) const {
    return x == o.x && y == o.y && z == o.z && w == o.w;
  }
};

inline Quaternion identityQuaternion() { return Quaternion(0.0f, 0.0f, 0.0f, 1.0f); }

// Whether all four components are numbers within range.
inline bool isFinite(const Quaternion& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

Matrix33 quaternionToMatrix3(const Quaternion& q);
