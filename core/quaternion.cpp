// Quaternion conversions and interpolation.
#include "core/quaternion.h"

#include <cmath>

#include "core/matrix34.h"

Matrix33 quaternionToMatrix3(const Quaternion& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  Matrix33 m;
  m.row[0] = Vector3(1 - 2 * y * y - 2 * z * z, 2 * (x * y + z * w), 2 * (x * z - y * w));
  m.row[1] = Vector3(2 * (x * y - z * w), 1 - 2 * x * x - 2 * z * z, 2 * (y * z + x * w));
  m.row[2] = Vector3(2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * x * x - 2 * y * y);
  return m;
}

Quaternion Quaternion::fromMatrix(const Matrix33& m) {
  auto e = [&m](int r, int c) { return double(m.at(r, c)); };
  double q[4];  // x, y, z, w
  double trace = e(0, 0) + e(1, 1) + e(2, 2);
  if (trace >= 0.0) {
    double s = std::sqrt(trace + 1.0);
    q[3] = s / 2;
    q[0] = (e(1, 2) - e(2, 1)) * 0.5 / s;
    q[1] = (e(2, 0) - e(0, 2)) * 0.5 / s;
    q[2] = (e(0, 1) - e(1, 0)) * 0.5 / s;
  } else {
    int axis = 0;
    if (e(0, 0) < e(1, 1)) axis = 1;
    if (e(2, 2) > e(axis, axis)) axis = 2;
    // The cyclic successors of the chosen axis.
    int j = (axis + 1) % 3;
    int k = (axis + 2) % 3;
    double s = std::sqrt(e(axis, axis) - (e(j, j) + e(k, k)) + 1.0);
    q[axis] = s / 2;
    q[j] = (e(j, axis) + e(axis, j)) * 0.5 / s;
    q[k] = (e(k, axis) + e(axis, k)) * 0.5 / s;
    q[3] = (e(j, k) - e(k, j)) * 0.5 / s;
  }
  return Quaternion(float(q[0]), float(q[1]), float(q[2]), float(q[3]));
}

Quaternion& Quaternion::slerp(const Quaternion& a, const Quaternion& b, float t) {
  double c = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
  double r = 1.0 - c * c;
  if (r < 1e-16) {
    *this = a;
    return *this;
  }
  double root = std::sqrt(r);
  double theta = std::atan2(root, std::fabs(c));
  double k0 = std::sin((1.0 - t) * theta) / root;
  double k1 = (c < 0.0 ? -1.0 : 1.0) * std::sin(t * theta) / root;
  x = float(k0 * a.x + k1 * b.x);
  y = float(k0 * a.y + k1 * b.y);
  z = float(k0 * a.z + k1 * b.z);
  w = float(k0 * a.w + k1 * b.w);
  return *this;
}

Quaternion& Quaternion::normalize() {
  double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
  double inv = 1.0 / len;
  x = float(x * inv);
  y = float(y * inv);
  z = float(z * inv);
  w = float(w * inv);
  return *this;
}
