// Set-up and record of the oriented box volume.
#include "objects/intersection_obbox.h"

#include "core/matrix_fields.h"

void IntersectionOBBox::setup(const Matrix34& matrix, const Vector3& halfSizes) {
  m_placement = matrix;
  m_halfSizes = halfSizes;
  m_halfSizes.x *= normaliseAxis(m_placement.axes.row[0]);
  m_halfSizes.y *= normaliseAxis(m_placement.axes.row[1]);
  m_halfSizes.z *= normaliseAxis(m_placement.axes.row[2]);
  computeCorners();
}

void IntersectionOBBox::setupHalfSizes(const Matrix34& matrix, const Vector3& halfSizes) {
  setup(matrix, halfSizes);
  m_bounds.setup(matrix, halfSizes.length());
}

void IntersectionOBBox::setupUniform(const Matrix34& matrix, float size) {
  setup(matrix, Vector3(size, size, size));
  m_bounds.setup(matrix, size);
}

void IntersectionOBBox::setTransform(const Matrix34& matrix) {
  // The bounding sphere keeps its own radius the same way, so a box set up
  // uniformly keeps its tighter sphere.
  setup(matrix, m_halfSizes);
  m_bounds.setup(matrix, m_bounds.radius);
}

void IntersectionOBBox::computeCorners() {
  Vector3 x = axis(0), y = axis(1), z = axis(2);
  x.scaleVector3(m_halfSizes.x);
  y.scaleVector3(m_halfSizes.y);
  z.scaleVector3(m_halfSizes.z);
  // Signs of the X and Y terms around the bottom face, repeated for the top.
  static const float kSigns[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  for (int i = 0; i < 8; ++i) {
    float sz = i < 4 ? -1.0f : 1.0f;
    const float* s = kSigns[i % 4];
    Vector3 c = centre();
    c.x += s[0] * x.x + s[1] * y.x + sz * z.x;
    c.y += s[0] * x.y + s[1] * y.y + sz * z.y;
    c.z += s[0] * x.z + s[1] * y.z + sz * z.z;
    m_corners[i] = c;
  }
}

int32_t IntersectionOBBox::save(DataStream& stream) const {
  FieldWriter w(stream);
  writeVector3(writeMatrix34(w, m_placement), m_halfSizes);
  if (!w) return w.result();
  return w.add(m_bounds.save(stream)).result();
}

int32_t IntersectionOBBox::load(DataStream& stream) {
  FieldReader r(stream);
  readVector3(readMatrix34(r, m_placement), m_halfSizes);
  if (!r) return r.result();
  r.add(m_bounds.load(stream));
  if (!r) return r.result();
  computeCorners();
  return r.result();
}
