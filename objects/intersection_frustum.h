// The view frustum of the scene camera: four side planes through the apex, a
// back plane at the apex and a far distance.
#pragma once

#include "objects/intersection.h"

class IntersectionFrustum : public Intersection {
 public:
  static constexpr int kPlanes = 5;

  IntersectionType type() const override { return IntersectionType_FRUSTUM; }
  bool intersects(const Intersection* other) const override;
  // A frustum is placed only by the camera's view and world matrices.
  void setTransform(const Matrix34&) override {}
  void setupUniform(const Matrix34&, float) override {}
  void setupHalfSizes(const Matrix34&, const Vector3&) override {}
  const Matrix34& transform() const override { return m_world; }
  float radius() const override { return 0.1f; }
  // 284 bytes: projection, five (local, world) normal pairs, world, view, far.
  int32_t save(DataStream& stream) const override;
  int32_t load(DataStream& stream) override;

  // Full opening angles in degrees.
  void setupPerspective(float horizontalDeg, float verticalDeg, float nearDistance, float farDistance);
  void setTransform(const Matrix34& view, const Matrix34& world);

  // Plane 0 faces backwards through the apex; 1 and 2 are the sides along X,
  // 3 and 4 along Y. Outside a plane means a positive distance.
  const Vector3& worldNormal(int i) const { return m_worldNormals[i]; }
  const Vector3& localNormal(int i) const { return m_localNormals[i]; }
  const Vector3& apex() const { return m_world.t; }
  float farDistance() const { return m_farDistance; }
  // Row-major, rows multiplied on the left.
  const float* projection() const { return m_projection; }
  const Matrix34& view() const { return m_view; }

 private:
  float m_projection[16] = {};
  Vector3 m_localNormals[kPlanes];
  Vector3 m_worldNormals[kPlanes];
  Matrix34 m_world = Matrix34(1.0f);
  Matrix34 m_view = Matrix34(1.0f);
  float m_farDistance = 0.0f;
};
