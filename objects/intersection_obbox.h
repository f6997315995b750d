// The oriented box volume: visibility and light areas, rain and the rotated
// rectangles of the script helpers. It keeps a bounding sphere for quick
// rejection.
#pragma once

#include "objects/bounding_sphere.h"
#include "objects/intersection.h"

// What a box needs of a visibility-area record: its placement and half sizes.
struct IntersectionAreaRecord {
  Matrix34 placement = Matrix34(1.0f);
  Vector3 halfSizes;
};

class IntersectionOBBox : public Intersection {
 public:
  IntersectionType type() const override { return IntersectionType_OBBOX; }
  bool intersects(const Intersection* other) const override;
  // Set up again with the current (already scaled) half sizes, so a matrix
  // with unit axes only moves the box.
  void setTransform(const Matrix34& matrix) override;
  void setupUniform(const Matrix34& matrix, float size) override;
  void setupHalfSizes(const Matrix34& matrix, const Vector3& halfSizes) override;
  const Matrix34& transform() const override { return m_placement; }
  float radius() const override { return m_bounds.radius; }
  // 112 bytes: placement, half sizes, bounding sphere.
  int32_t save(DataStream& stream) const override;
  int32_t load(DataStream& stream) override;

  // The box alone: half sizes scaled by the axis lengths, unit axes, corners;
  // the bounding sphere is left as it is.
  void setup(const Matrix34& matrix, const Vector3& halfSizes);
  void setupFromRecord(const IntersectionAreaRecord& area) { setupHalfSizes(area.placement, area.halfSizes); }

  // Corner order: with X, Y, Z the axes, h the half sizes and O the centre,
  // O-X-Y-Z, O-X+Y-Z, O+X+Y-Z, O+X-Y-Z, then the same with +Z.
  const Vector3& corner(int i) const { return m_corners[i]; }
  const Vector3& axis(int i) const { return m_placement.axes.row[i]; }
  const Vector3& centre() const { return m_placement.t; }
  const Vector3& halfSizes() const { return m_halfSizes; }
  const BoundingSphere& boundingSphere() const { return m_bounds; }

 private:
  void computeCorners();

  Vector3 m_corners[8];
  Matrix34 m_placement = Matrix34(1.0f);  // unit axes and the centre
  Vector3 m_halfSizes;
  BoundingSphere m_bounds;
};
