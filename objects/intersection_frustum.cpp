// Set-up, placement and record of the view frustum.
#include "objects/intersection_frustum.h"

#include <cmath>

#include "objects/bounding_sphere.h"
#include "core/matrix_fields.h"

// Builds a camera frustum in two steps: the opening angles give the plane normals in camera space
// and the projection matrix, then the camera's world matrix turns those normals into world space
// for the overlap tests. The perspective must be set before the placement, and the placement
// repeated after the angles change, since only placing renews the world normals. The saved record
// holds both sets, so a loaded frustum can be tested at once.
void IntersectionFrustum::setupPerspective(float horizontalDeg, float verticalDeg, float nearDistance,
                                           float farDistance) {
  // Degrees to radians, halved: the planes lie at half the opening angle.
  const float a = horizontalDeg * 0.008726646f;
  const float b = verticalDeg * 0.008726646f;
  m_localNormals[0] = Vector3(0.0f, 0.0f, 1.0f);
  // The camera looks along -Z, so a point straight ahead gives -sin(a), which is inside.
  m_localNormals[1] = Vector3(std::cos(a), 0.0f, std::sin(a));
  m_localNormals[2] = Vector3(-std::cos(a), 0.0f, std::sin(a));
  m_localNormals[3] = Vector3(0.0f, std::cos(b), std::sin(b));
  m_localNormals[4] = Vector3(0.0f, -std::cos(b), std::sin(b));

  const float depth = nearDistance - farDistance;
  float* p = m_projection;
  for (int i = 0; i < 16; ++i) p[i] = 0.0f;
  p[0] = 1.0f / std::tan(a);
  p[5] = 1.0f / std::tan(b);
  // Maps near to depth 0 and far to 1: with near 1 and far 101 both terms are -1.01, so z = -101
  // gives 101, divided by w = 101. Equal distances would divide by zero.
  p[10] = farDistance / depth;
  p[11] = -1.0f;
  p[14] = nearDistance * farDistance / depth;
  m_farDistance = farDistance;
}

void IntersectionFrustum::setTransform(const Matrix34& view, const Matrix34& world) {
  m_view = view;
  m_world = world;
  for (int i = 1; i < kPlanes; ++i) {
    Vector3 n = m_localNormals[i];
    world.rotateVector(n);
    // Any scale in the world matrix is removed, so the dot products stay true distances.
    normaliseAxis(n);
    m_worldNormals[i] = n;
  }
  // Local normal 0 is the Z axis, so its turned form is simply the third row.
  m_worldNormals[0] = world.axes.row[2];
  normaliseAxis(m_worldNormals[0]);
}

int32_t IntersectionFrustum::save(DataStream& stream) const {
  FieldWriter w(stream);
  for (float v : m_projection) w.f32(v);
  for (int i = 0; i < kPlanes; ++i) {
    writeVector3(w, m_localNormals[i]);
    writeVector3(w, m_worldNormals[i]);
  }
  writeMatrix34(w, m_world);
  writeMatrix34(w, m_view);
  w.f32(m_farDistance);
  return w.result();
}

int32_t IntersectionFrustum::load(DataStream& stream) {
  FieldReader r(stream);
  for (float& v : m_projection) r.f32(v);
  for (int i = 0; i < kPlanes; ++i) {
    readVector3(r, m_localNormals[i]);
    readVector3(r, m_worldNormals[i]);
  }
  readMatrix34(r, m_world);
  readMatrix34(r, m_view);
  r.f32(m_farDistance);
  return r.result();
}
