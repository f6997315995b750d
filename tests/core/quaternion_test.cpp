#include "core/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/matrix34.h"
#include "tests/core/maths_expect.h"

namespace {

// The rotation of `angle` about a unit axis as a quaternion.
Quaternion axisAngle(float angle, float x, float y, float z) {
  float s = std::sin(angle / 2);
  return Quaternion(x * s, y * s, z * s, std::cos(angle / 2));
}

TEST(Quaternion, IdentityMatrixTakesTheTraceBranch) {
  EXPECT_EQ(Quaternion::fromMatrix(Matrix33(1.0f)), identityQuaternion());
  EXPECT_EQ(identityQuaternion(), Quaternion(0, 0, 0, 1));
}

TEST(Quaternion, HalfTurnsPickTheLargestDiagonalAxis) {
  // Trace -1 in each case; the axis of the turn has the one positive diagonal.
  struct Case {
    const char* name;
    float x, y, z;
  } cases[] = {{"x", 1, 0, 0}, {"y", 0, 1, 0}, {"z", 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix33 m = Matrix33::fromAxisAngle(kPi, c.x, c.y, c.z);
    Quaternion q = Quaternion::fromMatrix(m);
    expectNear(q, Quaternion(c.x, c.y, c.z, 0.0f));
  }
}

TEST(Quaternion, MatrixRoundTripsThroughEveryBranch) {
  struct Case {
    float angle, x, y, z;
  } cases[] = {
      {0.3f, 0, 0, 1},          {2.0f, 0.6f, 0.8f, 0},
      {3.0f, 1, 0, 0},          {3.0f, 0, 1, 0},
      {3.0f, 0, 0, 1},          {-2.5f, 0.26726124f, 0.53452248f, 0.80178373f},
      {2.9f, 0.8f, 0.0f, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    Matrix33 m = Matrix33::fromAxisAngle(c.angle, c.x, c.y, c.z);
    Quaternion q = Quaternion::fromMatrix(m);
    expectNear(quaternionToMatrix3(q), m);
    // The matrix and the quaternion of one rotation agree (up to sign).
    Quaternion expected = axisAngle(c.angle, c.x, c.y, c.z);
    if (expected.w * q.w + expected.x * q.x + expected.y * q.y + expected.z * q.z < 0) {
      expected = Quaternion(-expected.x, -expected.y, -expected.z, -expected.w);
    }
    expectNear(q, expected);
  }
}

TEST(Quaternion, SlerpOfEqualOrOppositeReturnsTheFirst) {
  const Quaternion a = axisAngle(0.8f, 0, 1, 0);
  const Quaternion opposite(-a.x, -a.y, -a.z, -a.w);
  for (const Quaternion& b : {a, opposite}) {
    Quaternion out(9, 9, 9, 9);
    out.slerp(a, b, 0.3f);
    EXPECT_EQ(out, a);
  }
}

TEST(Quaternion, SlerpTakesTheShorterWay) {
  const Quaternion a = identityQuaternion();
  const Quaternion quarter = axisAngle(kPi / 2, 0, 0, 1);
  const Quaternion negated(-quarter.x, -quarter.y, -quarter.z, -quarter.w);
  for (const Quaternion& b : {quarter, negated}) {
    Quaternion mid;
    mid.slerp(a, b, 0.5f);
    // Halfway is an eighth turn, whichever sign b has: with a·b < 0 the
    // interpolation runs towards -b.
    expectNear(mid, axisAngle(kPi / 4, 0, 0, 1));
    Quaternion start;
    start.slerp(a, b, 0.0f);
    expectNear(start, a);
    Quaternion end;
    end.slerp(a, b, 1.0f);
    expectNear(end, quarter);
  }
}

TEST(Quaternion, NormalizeScalesToUnitLength) {
  Quaternion q(0, 0, 3, 4);
  q.normalize();
  expectNear(q, Quaternion(0, 0, 0.6f, 0.8f));
}

TEST(Quaternion, LerpRotationMatchesSlerp) {
  const Matrix33 a = Matrix33::fromAxisAngle(0.4f, 1, 0, 0);
  const Matrix33 b = Matrix33::fromAxisAngle(1.6f, 1, 0, 0);
  Matrix33 out;
  lerpRotation(0.25f, a, b, out);
  expectNear(out, Matrix33::fromAxisAngle(0.7f, 1, 0, 0));
}

}  // namespace
