// The 3x3 and 3x4 matrix operations; see matrix34.h for the convention.
#include "core/matrix34.h"

#include <cmath>

#include "core/quaternion.h"
#include "core/xml_writer.h"

Matrix33 Matrix33::fromAxisAngle(float angle, float x, float y, float z) {
  double c = std::cos(double(angle));
  double s = std::sin(double(angle));
  double k = 1.0 - c;
  Matrix33 m;
  m.row[0] = Vector3(float(c + k * x * x), float(k * x * y + s * z), float(k * x * z - s * y));
  m.row[1] = Vector3(float(k * x * y - s * z), float(c + k * y * y), float(k * y * z + s * x));
  m.row[2] = Vector3(float(k * x * z + s * y), float(k * y * z - s * x), float(c + k * z * z));
  return m;
}

Vector3 Matrix33::apply(const Vector3& v) const {
  return Vector3(v.x * row[0].x + v.y * row[1].x + v.z * row[2].x,
                 v.x * row[0].y + v.y * row[1].y + v.z * row[2].y,
                 v.x * row[0].z + v.y * row[1].z + v.z * row[2].z);
}

Matrix33 Matrix33::multiply(const Matrix33& m) const {
  Matrix33 out;
  for (int i = 0; i < 3; ++i) out.row[i] = m.apply(row[i]);
  return out;
}

void Matrix34::rotateVector(Vector3& v) const { v = axes.apply(v); }

void Matrix34::transformPoint(Vector3& p) const { p = axes.apply(p).addVector3(t); }

void Matrix34::rotateAxes(Matrix34& m) const {
  for (Vector3& r : m.axes.row) r = axes.apply(r);
}

void Matrix34::transform(Matrix34& m) const {
  rotateAxes(m);
  transformPoint(m.t);
}

bool Matrix34::invertGeneral(const Vector3& x, const Vector3& y, const Vector3& z) {
  // Each column of the inverse is a cross product of two rows over the
  // triple product with the third; the three triple products are the
  // determinant.
  const Vector3 columns[3] = {cross(y, z), cross(z, x), cross(x, y)};
  const float dets[3] = {dot(x, columns[0]), dot(y, columns[1]), dot(z, columns[2])};
  for (float d : dets) {
    if (d == 0.0f || !std::isfinite(d)) {
      // No inverse: an identity keeps the result finite instead of letting
      // infinities and NaNs reach every point transformed with it.
      axes = Matrix33(1.0f);
      return false;
    }
  }
  for (int c = 0; c < 3; ++c) {
    Vector3 col = columns[c];
    col.scaleVector3(1.0f / dets[c]);
    axes.at(0, c) = col.x;
    axes.at(1, c) = col.y;
    axes.at(2, c) = col.z;
  }
  return true;
}

bool Matrix34::setInverse(const Matrix34& m) {
  Vector3 translation = m.t;  // m may be this
  bool ok = invertGeneral(m.axes.row[0], m.axes.row[1], m.axes.row[2]);
  t = axes.apply(translation).scaleVector3(-1.0f);
  return ok;
}

void Matrix34::writeXml(const std::string& name, XmlNode& parent) const {
  XmlNode* element = parent.addChild(name);
  const char* const rows[] = {"v-x", "v-y", "v-z"};
  for (int i = 0; i < 3; ++i) axes.row[i].writeXml(*element->addChild(rows[i]));
  t.writeXml(*element->addChild("c"));
}

void lerpRotation(float t, const Matrix33& a, const Matrix33& b, Matrix33& out) {
  Quaternion q;
  q.slerp(Quaternion::fromMatrix(a), Quaternion::fromMatrix(b), t);
  out = quaternionToMatrix3(q);
}

void lerpTransform(float t, const Matrix34& a, const Matrix34& b, Matrix34& out) {
  Vector3 translation;
  translation.lerpVector3(t, a.t, b.t);
  lerpRotation(t, a.axes, b.axes, out.axes);
  out.t = translation;
}
