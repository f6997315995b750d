// A shadow record's parallel projection: the view from the light through
// the caster's anchor, fitted to the caster's bounds and mapped into the
// record's atlas cell.
#include <cmath>

#include "render/vertex_data.h"
#include "world/shadow_caster.h"
#include "world/soft_shadows_world.h"

namespace {

// Builds the matrix that takes world points into a record's atlas cell. A provisional eye on the
// light's side of the anchor gives a frame to measure the bounds in; the measured box then sets
// the final eye and half size, from which view, scale and cell placement are multiplied together.
// The cell fields must be set beforehand.
constexpr float kEyeDistance = 15.0f;
constexpr float kHalfSizeScale = 0.8f;

Vector3 normalised(const Vector3& v) {
  const float length = v.length();
  // The negated test also catches a length that is not a number.
  if (!(length > 0.0f)) return Vector3(0.0f, 0.0f, 0.0f);
  return Vector3(v.x / length, v.y / length, v.z / length);
}

// The view of the light: third axis against the direction, first axis
// horizontal unless the direction is nearly vertical, origin the eye.
Matrix34 lightView(const Vector3& direction, const Vector3& eye) {
  const Vector3 back(-direction.x, -direction.y, -direction.z);
  // An up vector parallel to the direction would make the cross product zero, so steep light, such
  // as (0, -1, 0), uses the X axis.
  const Vector3 up = std::fabs(direction.y) > 0.707f ? Vector3(1.0f, 0.0f, 0.0f)
                                                     : Vector3(0.0f, 1.0f, 0.0f);
  Matrix34 view(1.0f);
  view.axes.row[2] = back;
  view.axes.row[0] = normalised(cross(up, back));
  view.axes.row[1] = normalised(cross(back, view.axes.row[0]));
  view.t = eye;
  return view;
}

}  // namespace

void computeShadowProjection(ShadowRecord& record, const Vector3& anchor, const Vector3& towards,
                             const ShadowBounds& bounds, const Vector3& fallbackSize,
                             float extraOffset) {
  const Vector3 direction = normalised(towards);
  record.direction = direction;
  Vector3 eye(anchor.x - kEyeDistance * direction.x, anchor.y - kEyeDistance * direction.y,
              anchor.z - kEyeDistance * direction.z);
  record.depthRange = 0.0f;
  Matrix34 view = lightView(direction, eye);
  Matrix34 inverse(1.0f);
  inverse.setInverse(view);

  float s = 0.0f;
  Vector3 min;
  Vector3 max;
  if (bounds && bounds(inverse, min, max)) {
    const float cx = (min.x + max.x) * 0.5f;
    const float cy = (min.y + max.y) * 0.5f;
    record.depthRange = std::fabs(max.z - min.z) + extraOffset;
    // Still in light space: the third axis points back at the light, so max.z is the caster's
    // nearest side. The first view then turns the point into world space.
    eye = Vector3(cx, cy, max.z + extraOffset);
    view.transformPoint(eye);
    const float dx = max.x - min.x;
    const float dy = max.y - min.y;
    // A 3 by 4 box has diagonal 5, so s is 4 and leaves a margin beyond the half diagonal of 2.5.
    s = kHalfSizeScale * std::sqrt(dx * dx + dy * dy);
  } else {
    s = kHalfSizeScale * fallbackSize.length();
    eye = Vector3(anchor.x - s * direction.x, anchor.y - s * direction.y,
                  anchor.z - s * direction.z);
  }
  record.eye = eye;
  view = lightView(direction, eye);
  inverse = Matrix34(1.0f);
  inverse.setInverse(view);

  // A zero size collapses the shadow to the cell's centre instead of dividing by zero.
  const float scale = s > 0.0f ? 1.0f / s : 0.0f;
  platform::D3DMATRIX scaling = platform::identityMatrix();
  scaling.m[0][0] = scale;
  scaling.m[1][1] = scale;
  scaling.m[2][2] = 0.0f;
  platform::D3DMATRIX cell = platform::identityMatrix();
  cell.m[0][0] = record.cellWidth;
  cell.m[1][1] = record.cellHeight;
  // Moves the -1..1 range onto the cell: left 0.5 and width 0.25 give offset 0.25, so x spans 0 to
  // 0.5.
  cell.m[3][0] = 2.0f * record.cellLeft - 1.0f + record.cellWidth;
  cell.m[3][1] = 2.0f * record.cellTop - 1.0f + record.cellHeight;
  platform::D3DMATRIX out = toMatrix4(inverse);
  multiplyMatrices(out, scaling, out);
  multiplyMatrices(out, cell, out);
  record.projection = out;
}
