// The 3x3 rotation-and-scale matrix and the 3x4 transform. Vectors are rows
// multiplied on the left: a point p maps to p.x·X + p.y·Y + p.z·Z + T, and
// A first then B is the product A·B. A `Matrix34` is the first three columns
// of a row-vector 4x4 matrix whose fourth column is (0, 0, 0, 1).
#pragma once

#include <string>

#include "core/vector3.h"

struct Matrix33 {
  Vector3 row[3];  // row i holds the elements (i,0), (i,1), (i,2)

  Matrix33() = default;
  // s on the diagonal, 0 elsewhere: 1 gives the identity.
  explicit Matrix33(float s)
      : row{Vector3(s, 0.0f, 0.0f), Vector3(0.0f, s, 0.0f), Vector3(0.0f, 0.0f, s)} {}

  float& at(int r, int c) { return (&row[r].x)[c]; }
  float at(int r, int c) const { return (&row[r].x)[c]; }

  // The rotation by `angle` radians about the axis (x, y, z), which is used
  // as given (not normalised).
  static Matrix33 fromAxisAngle(float angle, float x, float y, float z);
  // v·M
  Vector3 apply(const Vector3& v) const;
  // this·m: this first, then m.
  Matrix33 multiply(const Matrix33& m) const;
};

struct Matrix34 {
  Matrix33 axes;  // the axis rows X, Y, Z
  Vector3 t;      // the translation row T

  Matrix34() = default;
  // 3x3 part s on the diagonal, translation 0.
  explicit Matrix34(float s) : axes(s) {}

  // v ← v·R (R: the 3x3 part), written back into v.
  void rotateVector(Vector3& v) const;
  // p ← p·R + T, written back into p.
  void transformPoint(Vector3& p) const;
  // Each axis row of m ← row·R; m's translation is left as it is.
  void rotateAxes(Matrix34& m) const;
  // m ← m followed by this transform; only m changes.
  void transform(Matrix34& m) const;
  // The 3x3 part becomes the inverse of the matrix of rows x, y, z. A
  // singular matrix has none: the 3x3 part becomes the identity and the
  // result is false.
  bool invertGeneral(const Vector3& x, const Vector3& y, const Vector3& z);
  // this = the inverse transform of m (false, with an identity 3x3 part,
  // when m's 3x3 part is singular).
  bool setInverse(const Matrix34& m);
  // Adds a child element of that name under the parent, holding the rows X,
  // Y, Z and T as the vector elements "v-x", "v-y", "v-z" and "c".
  void writeXml(const std::string& name, XmlNode& parent) const;
};

// Rotation interpolation through quaternions: out = slerp of the rotations
// of a and b by t.
void lerpRotation(float t, const Matrix33& a, const Matrix33& b, Matrix33& out);
// The 3x3 part by `lerpRotation`, the translation linearly.
void lerpTransform(float t, const Matrix34& a, const Matrix34& b, Matrix34& out);
