// The sphere record shared by sphere volumes and by boxes as their bounding
// sphere: placement with unit axes (its translation is the centre) and radius.
#pragma once

#include <cstdint>

#include "core/matrix34.h"

class DataStream;

struct BoundingSphere {
  Matrix34 inverseTransform = Matrix34(1.0f);
  Matrix34 transform = Matrix34(1.0f);
  float radius = 0.0f;
  float squaredRadius = 0.0f;

  // The radius is scaled by the longest axis of `matrix`; the axes are kept
  // as unit vectors.
  void setup(const Matrix34& matrix, float r);
  // Identity axes centred at `point`.
  void setupAt(const Vector3& point, float r);
  // Replaces the placement, keeping the radius.
  void place(const Matrix34& matrix);
  const Vector3& centre() const { return transform.t; }

  // 52 bytes: transform and radius; load derives the inverse and the square.
  int32_t save(DataStream& stream) const;
  int32_t load(DataStream& stream);
};

// Touching counts as intersecting.
bool spheresIntersect(const BoundingSphere& a, const BoundingSphere& b);

// The length of an axis before it is made a unit vector; a zero axis stays
// zero rather than turning into NaNs.
float normaliseAxis(Vector3& axis);
