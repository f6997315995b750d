// The sphere volume: the reach of point lights and the bounds of models and
// particle layers.
#pragma once

#include "objects/bounding_sphere.h"
#include "objects/intersection.h"

// Adapts a BoundingSphere to the volume interface, so code that holds an Intersection can place,
// size and save a sphere as it does a box. The setups all end in the one m_sphere, which also
// answers the transform and radius queries.
class IntersectionSphere : public Intersection {
 public:
  IntersectionType type() const override { return IntersectionType_SPHERE; }
  bool intersects(const Intersection* other) const override;
  void setTransform(const Matrix34& matrix) override { m_sphere.place(matrix); }
  void setupUniform(const Matrix34& matrix, float size) override { setup(matrix, size); }
  void setupHalfSizes(const Matrix34& matrix, const Vector3& halfSizes) override {
    // The length of the half sizes is the distance from centre to corner: 3, 4 and 12 give radius
    // 13.
    setup(matrix, halfSizes.length());
  }
  const Matrix34& transform() const override { return m_sphere.transform; }
  float radius() const override { return m_sphere.radius; }
  int32_t save(DataStream& stream) const override { return m_sphere.save(stream); }
  int32_t load(DataStream& stream) override { return m_sphere.load(stream); }

  void setup(const Matrix34& matrix, float r) { m_sphere.setup(matrix, r); }
  void setupAt(const Vector3& point, float r) { m_sphere.setupAt(point, r); }
  const BoundingSphere& sphere() const { return m_sphere; }

 private:
  BoundingSphere m_sphere;
};
