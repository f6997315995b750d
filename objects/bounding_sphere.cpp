// Set-up, test and record of the sphere shared by sphere and box volumes.
#include "objects/bounding_sphere.h"

#include <algorithm>

#include "core/matrix_fields.h"

// Moves a matrix's scale out of its axes and into the sphere's radius, so the pair test needs only
// centres and radii. Set-up and load rebuild both derived values, the square and the inverse.
// Placing renews the inverse alone and leaves the radius as it was.
float normaliseAxis(Vector3& axis) {
  float length = axis.length();
  if (length > 0.0f) axis.scaleVector3(1.0f / length);
  return length;
}

void BoundingSphere::setup(const Matrix34& matrix, float r) {
  transform = matrix;
  // Axis lengths 1, 3 and 2 with r = 2 give radius 6 and square 36.
  float longest = 0.0f;
  for (Vector3& axis : transform.axes.row) longest = std::max(longest, normaliseAxis(axis));
  radius = r * longest;
  squaredRadius = radius * radius;
  inverseTransform.setInverse(transform);
}

void BoundingSphere::setupAt(const Vector3& point, float r) {
  Matrix34 placement(1.0f);
  placement.t = point;
  setup(placement, r);
}

void BoundingSphere::place(const Matrix34& matrix) {
  transform = matrix;
  inverseTransform.setInverse(transform);
}

int32_t BoundingSphere::save(DataStream& stream) const {
  FieldWriter w(stream);
  writeMatrix34(w, transform).f32(radius);
  return w.result();
}

int32_t BoundingSphere::load(DataStream& stream) {
  FieldReader r(stream);
  readMatrix34(r, transform).f32(radius);
  if (!r) return r.result();
  squaredRadius = radius * radius;
  inverseTransform.setInverse(transform);
  return r.result();
}

bool spheresIntersect(const BoundingSphere& a, const BoundingSphere& b) {
  Vector3 d = b.centre();
  d.subtract(a.centre());
  // This is the squared sum of the radii, so no root is needed: radii 1 and 2 give 4 + 1 + 4 = 9,
  // which centres 3 apart just meet.
  float sum2 = 2.0f * a.radius * b.radius + a.squaredRadius + b.squaredRadius;
  return sum2 >= dot(d, d);
}
