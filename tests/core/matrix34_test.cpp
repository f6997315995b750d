/*
 * Checks vectors and the 3x4 transform built from three axis rows and a translation: applying,
 * combining, inverting, blending and writing it as XML. Points are row vectors, so a point becomes
 * the sum of its coordinates times the axis rows, plus the translation, and a.transform(m) changes
 * m to mean "m first, then a". Most checks compare a matrix with a hand-worked result or with the
 * same steps applied one by one. The helpers build the transforms, one of them scaled unevenly so
 * that mistakes hidden by pure rotations show.
 */
#include "core/matrix34.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/quaternion.h"
#include "core/text_format.h"
#include "core/xml_writer.h"
#include "tests/core/maths_expect.h"

namespace {

Matrix34 makeTransform(const Matrix33& axes, const Vector3& t) {
  Matrix34 m;
  m.axes = axes;
  m.t = t;
  return m;
}

// A rotation with a different scale per axis and a translation.
Matrix34 scaledTransform() {
  Matrix34 m = makeTransform(Matrix33::fromAxisAngle(0.7f, 0.267f, 0.535f, 0.802f),
                             Vector3(4.0f, -2.0f, 7.5f));
  // Scaling the rows stretches each axis before the rotation acts. The rows stay perpendicular but
  // are no longer of unit length, so the transpose is not the inverse.
  m.axes.row[0].scaleVector3(2.0f);
  m.axes.row[1].scaleVector3(3.0f);
  m.axes.row[2].scaleVector3(0.5f);
  return m;
}

TEST(Vector3, InPlaceOperationsChainAndLerpBlends) {
  Vector3 v(1.0f, 2.0f, 3.0f);
  // Runs from left to right on v itself: (2, 3, 4), then (4, 6, 8), then (0, 6, 8), whose length
  // is 10.
  v.addVector3(Vector3(1.0f, 1.0f, 1.0f)).scaleVector3(2.0f).subtract(Vector3(4.0f, 0.0f, 0.0f));
  EXPECT_EQ(v, Vector3(0.0f, 6.0f, 8.0f));
  EXPECT_FLOAT_EQ(v.length(), 10.0f);
  Vector3 mid;
  mid.lerpVector3(0.25f, Vector3(0.0f, 0.0f, 0.0f), Vector3(4.0f, 8.0f, -4.0f));
  EXPECT_EQ(mid, Vector3(1.0f, 2.0f, -1.0f));
  EXPECT_EQ(cross(Vector3(1, 0, 0), Vector3(0, 1, 0)), Vector3(0, 0, 1));
}

TEST(Matrix34, ScalarConstructorsFillTheDiagonal) {
  Matrix33 id(1.0f);
  Matrix34 two(2.0f);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(id.at(r, c), r == c ? 1.0f : 0.0f);
      EXPECT_EQ(two.axes.at(r, c), r == c ? 2.0f : 0.0f);
    }
  }
  EXPECT_EQ(two.t, Vector3());
}

TEST(Matrix34, RowVectorsMapOntoTheAxisRows) {
  // A quarter turn about z takes x to y under the row-vector convention.
  Matrix34 m = makeTransform(Matrix33::fromAxisAngle(kPi / 2, 0, 0, 1), Vector3(10, 20, 30));
  Vector3 v(1, 0, 0);
  m.rotateVector(v);
  expectNear(v, Vector3(0, 1, 0));
  Vector3 p(1, 2, 3);
  // The turn takes (1, 2, 3) to (-2, 1, 3) and the translation is added afterwards, giving (8, 21,
  // 33).
  m.transformPoint(p);
  expectNear(p, Vector3(-2 + 10, 1 + 20, 3 + 30));
}

TEST(Matrix34, AxisAngleUsesTheAxisAsGiven) {
  // A half turn about an axis of length 2: c + (1 - c)·x² = -1 + 2·4.
  Matrix33 m = Matrix33::fromAxisAngle(kPi, 2, 0, 0);
  EXPECT_NEAR(m.at(0, 0), 7.0f, 1e-5f);
  // With angle 0 the sine and 1 - c are both 0, so the axis drops out and its length does not
  // matter.
  expectNear(Matrix33::fromAxisAngle(0.0f, 3, 4, 5), Matrix33(1.0f));
}

TEST(Matrix34, TransformChangesOnlyItsArgument) {
  const Matrix34 rotate = makeTransform(Matrix33::fromAxisAngle(kPi / 2, 0, 0, 1), Vector3());
  Matrix34 m = makeTransform(Matrix33(1.0f), Vector3(1, 0, 0));
  Matrix34 before = rotate;
  rotate.transform(m);
  expectNear(rotate.axes, before.axes);
  // m first, then the rotation: the origin goes to (1, 0, 0), then to (0, 1, 0).
  Vector3 origin;
  m.transformPoint(origin);
  expectNear(origin, Vector3(0, 1, 0));

  Matrix34 same = scaledTransform();
  // Combining with the identity must reproduce the values exactly, hence the tolerance of 0.
  Matrix34(1.0f).transform(same);
  expectNear(same.axes, scaledTransform().axes, 0.0f);
  expectNear(same.t, scaledTransform().t, 0.0f);
}

TEST(Matrix34, TransformIsTheProductOfTheTwo) {
  const Matrix34 a = scaledTransform();
  const Matrix34 b = makeTransform(Matrix33::fromAxisAngle(-1.2f, 0, 1, 0), Vector3(0.5f, 1, -1));
  // Copied because transform overwrites its argument, and a is still needed for the stepwise path.
  Matrix34 ab = a;
  b.transform(ab);
  for (const Vector3& start : {Vector3(1, 2, 3), Vector3(-4, 0.5f, 2), Vector3()}) {
    Vector3 direct = start;
    ab.transformPoint(direct);
    Vector3 stepwise = start;
    a.transformPoint(stepwise);
    b.transformPoint(stepwise);
    expectNear(direct, stepwise, 1e-4f);
  }
}

TEST(Matrix34, InverseOfAScaledTransformUndoesIt) {
  const Matrix34 m = scaledTransform();
  Matrix34 inv;
  ASSERT_TRUE(inv.setInverse(m));
  for (const Vector3& start : {Vector3(1, 2, 3), Vector3(-4, 0.5f, 2), Vector3()}) {
    Vector3 p = start;
    m.transformPoint(p);
    inv.transformPoint(p);
    expectNear(p, start, 1e-4f);
  }
  // A pure scale inverts to the reciprocal scale, not to its transpose.
  Matrix34 scale(4.0f);
  // The forward map is 4p + 8 on x, so the inverse is p / 4 - 2: the translation has to be scaled
  // as well as negated.
  scale.t = Vector3(8, 0, 0);
  Matrix34 scaleInv;
  ASSERT_TRUE(scaleInv.setInverse(scale));
  expectNear(scaleInv.axes, Matrix33(0.25f));
  expectNear(scaleInv.t, Vector3(-2, 0, 0));
  // In place.
  scale.setInverse(scale);
  expectNear(scale.t, Vector3(-2, 0, 0));
}

TEST(Matrix34, SingularMatrixInvertsToAFiniteIdentity) {
  struct Case {
    const char* name;
    Vector3 x, y, z;
  } cases[] = {
      {"zero", Vector3(), Vector3(), Vector3()},
      {"flat", Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)},
      {"zero row", Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 1)},
      {"not finite", Vector3(INFINITY, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix34 m = makeTransform(Matrix33(), Vector3(3, 4, 5));
    m.axes.row[0] = c.x;
    m.axes.row[1] = c.y;
    m.axes.row[2] = c.z;
    Matrix34 inv;
    // A false result still leaves a usable matrix: identity axes and the negated translation, here
    // (-3, -4, -5).
    EXPECT_FALSE(inv.setInverse(m));
    expectNear(inv.axes, Matrix33(1.0f), 0.0f);
    expectNear(inv.t, Vector3(-3, -4, -5), 0.0f);
  }
}

TEST(Matrix34, LerpTransformInterpolatesRotationAndTranslation) {
  const Matrix34 a = makeTransform(Matrix33(1.0f), Vector3(0, 0, 0));
  const Matrix34 b = makeTransform(Matrix33::fromAxisAngle(kPi / 2, 0, 0, 1), Vector3(2, 4, 6));
  Matrix34 mid;
  lerpTransform(0.5f, a, b, mid);
  // Half of a quarter turn has 0.7071 in its first entry. Averaging the matrices entry by entry
  // would give 0.5, so this tells a real rotation blend from a linear one.
  expectNear(mid.axes, Matrix33::fromAxisAngle(kPi / 4, 0, 0, 1));
  expectNear(mid.t, Vector3(1, 2, 3));
  Matrix34 end;
  lerpTransform(1.0f, a, b, end);
  expectNear(end.axes, b.axes);
}

}  // namespace

namespace {

TEST(Matrix34, XmlFormHoldsTheFourRowsAsVectors) {
  Matrix34 m(2.0f);
  m.t = Vector3(1.5f, -2.0f, 0.25f);
  XmlNode parent("scene");
  m.writeXml("transform", parent);
  ASSERT_EQ(parent.children().size(), 1u);
  const XmlNode& element = *parent.children()[0];
  EXPECT_EQ(element.name(), "transform");
  ASSERT_EQ(element.children().size(), 4u);
  const char* const names[] = {"v-x", "v-y", "v-z", "c"};
  const Vector3 rows[] = {m.axes.row[0], m.axes.row[1], m.axes.row[2], m.t};
  for (int i = 0; i < 4; ++i) {
    const XmlNode& row = *element.children()[size_t(i)];
    EXPECT_EQ(row.name(), names[i]);
    ASSERT_EQ(row.attributes().size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"class", "Vector"},
        {"x", formatText(63, "%f", double(rows[i].x))},
        {"y", formatText(63, "%f", double(rows[i].y))},
        {"z", formatText(63, "%f", double(rows[i].z))},
    };
    // Compares by position, so the order class, x, y, z is part of the format.
    for (size_t a = 0; a < 4; ++a) {
      EXPECT_EQ(row.attributes()[a].name, expected[a].first);
      EXPECT_EQ(row.attributes()[a].value, expected[a].second);
    }
  }
  // A literal value, independent of formatText: the translation is the last child, and its x
  // follows the class attribute.
  EXPECT_EQ(element.children()[3]->attributes()[1].value, "1.500000");
}

}  // namespace
