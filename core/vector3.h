// Three-vectors: rows multiplied on the left of the 3x3 and 3x4 transforms of
// matrix34.h. The in-place operations return this vector so calls can chain.
#pragma once

#include <cmath>

class XmlNode;

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  Vector3() = default;
  Vector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

  Vector3& addVector3(const Vector3& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Vector3& subtract(const Vector3& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  Vector3& scaleVector3(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  // this = (1 - t)·a + t·b
  Vector3& lerpVector3(float t, const Vector3& a, const Vector3& b) {
    float u = 1.0f - t;
    x = u * a.x + t * b.x;
    y = u * a.y + t * b.y;
    z = u * a.z + t * b.z;
    return *this;
  }

  float length() const { return std::sqrt(x * x + y * y + z * z); }
  // The XML form: the attributes class="Vector" and x, y, z ("%f") on the
  // element.
  void writeXml(XmlNode& element) const;
  bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Vector3& o) const { return !(*this == o); }
};

// Whether all three components are numbers within range.
inline bool isFinite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The vector scaled to length 1; one without a positive length as it is.
inline Vector3 unitVector(const Vector3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(length > 0.0f)) return v;
  return Vector3(v.x / length, v.y / length, v.z / length);
}

inline Vector3 cross(const Vector3& a, const Vector3& b) {
  return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
