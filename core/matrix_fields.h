// Vectors and transforms as f32 fields of binary records: x, y, z, and a
// transform as its X, Y and Z axis rows, then the translation (48 bytes).
#pragma once

#include "core/field_io.h"
#include "core/matrix34.h"

// Each takes a FieldWriter or a FieldPack (writing), a FieldReader or a
// FieldUnpack (reading).
template <typename Writer>
Writer& writeVector3(Writer& w, const Vector3& v) {
  return w.f32(v.x).f32(v.y).f32(v.z);
}

template <typename Reader>
Reader& readVector3(Reader& r, Vector3& v) {
  return r.f32(v.x).f32(v.y).f32(v.z);
}

template <typename Writer>
Writer& writeMatrix34(Writer& w, const Matrix34& m) {
  for (const Vector3& row : m.axes.row) writeVector3(w, row);
  return writeVector3(w, m.t);
}

template <typename Reader>
Reader& readMatrix34(Reader& r, Matrix34& m) {
  for (Vector3& row : m.axes.row) readVector3(r, row);
  return readVector3(r, m.t);
}
