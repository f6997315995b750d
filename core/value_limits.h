// Numbers read from content, held to what the device can draw: the readers
// of models, lights, light sets, animations, particles and rain give every
// value that reaches a vertex, a bone palette or a shader constant through
// one of these, so that a damaged file cannot hand the device a value that
// is not a number or lies beyond its reach.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/matrix34.h"

// `v` when it lies within ±limit, ±limit beyond it, 0 when it is not a
// number.
inline float boundedValue(float v, float limit) {
  if (std::isnan(v)) return 0.0f;
  return std::max(-limit, std::min(limit, v));
}
inline double boundedValue(double v, double limit) {
  if (std::isnan(v)) return 0.0;
  return std::max(-limit, std::min(limit, v));
}

// Every entry of `m` through boundedValue.
inline void boundMatrix(Matrix34& m, float limit) {
  for (Vector3* v : {&m.axes.row[0], &m.axes.row[1], &m.axes.row[2], &m.t}) {
    v->x = boundedValue(v->x, limit);
    v->y = boundedValue(v->y, limit);
    v->z = boundedValue(v->z, limit);
  }
}

// Finite and within ±limit.
inline bool withinLimit(float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

inline bool matrixWithinLimit(const Matrix34& m, float limit) {
  for (const Vector3* v : {&m.axes.row[0], &m.axes.row[1], &m.axes.row[2], &m.t}) {
    if (!withinLimit(v->x, limit) || !withinLimit(v->y, limit) || !withinLimit(v->z, limit)) {
      return false;
    }
  }
  return true;
}

// True when the float's bits are a NaN: all exponent bits set and a
// non-zero mantissa (infinities are not), whatever the compiler assumes of
// floating-point comparisons.
inline bool floatIsNaN(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
}

// True when any float of the vector (of the matrix's four rows) is a NaN.
inline bool vector3HasNaN(const Vector3& v) {
  return floatIsNaN(v.x) || floatIsNaN(v.y) || floatIsNaN(v.z);
}
inline bool matrixHasNaN(const Matrix34& m) {
  return vector3HasNaN(m.axes.row[0]) || vector3HasNaN(m.axes.row[1]) ||
         vector3HasNaN(m.axes.row[2]) || vector3HasNaN(m.t);
}
