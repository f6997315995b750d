// Quaternions as f32 fields of the boat's saved records: x, y, z, then w.
#pragma once

#include "core/field_io.h"
#include "core/quaternion.h"

inline FieldWriter& writeQuaternion(FieldWriter& w, const Quaternion& q) {
  return w.f32(q.x).f32(q.y).f32(q.z).f32(q.w);
}

inline FieldReader& readQuaternion(FieldReader& r, Quaternion& q) {
  return r.f32(q.x).f32(q.y).f32(q.z).f32(q.w);
}
