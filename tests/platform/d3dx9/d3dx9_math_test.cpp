// The D3DX matrix and plane helpers: the transpose, the inverse with its
// determinant (and the refusal of singular matrices), the plane through a
// point and the plane moved by the inverse transpose of a transform.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/d3dx9/d3dx9_math.h"

using namespace platform;

namespace {

D3DXMATRIX mathTestProduct(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  D3DXMATRIX p{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[r][k] * b.m[k][c];
      p.m[r][c] = s;
    }
  }
  return p;
}

// A rotation of `radians` about z, then a translation by (x, y, z).
D3DXMATRIX mathTestRotateTranslate(float radians, float x, float y, float z) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  return D3DXMATRIX{{{c, s, 0.0f, 0.0f}, {-s, c, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                     {x, y, z, 1.0f}}};
}

D3DXMATRIX mathTestTranslation(float x, float y, float z) {
  return mathTestRotateTranslate(0.0f, x, y, z);
}

void mathTestExpectIdentity(const D3DXMATRIX& m, const char* label) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(r == c ? 1.0f : 0.0f, m.m[r][c], 1e-5f) << label << " [" << r << "][" << c << "]";
    }
  }
}

}  // namespace

TEST(D3DXMath, TransposeSwapsRowsAndColumnsAlsoInPlace) {
  const D3DXMATRIX m{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
  D3DXMATRIX t{};
  EXPECT_EQ(&t, D3DXMatrixTranspose(&t, &m));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[c][r], t.m[r][c]) << r << c;
  }
  D3DXMATRIX same = m;
  EXPECT_EQ(&same, D3DXMatrixTranspose(&same, &same));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[r][c], same.m[r][c]) << r << c;
  }
}

TEST(D3DXMath, InverseTimesTheMatrixIsTheIdentityAndGivesTheDeterminant) {
  struct Case {
    const char* label;
    D3DXMATRIX m;
    float determinant;
  };
  const Case cases[] = {
      {"identity", identityMatrix(), 1.0f},
      {"scale", D3DXMATRIX{{{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1}}}, 4.0f},
      {"rotation and translation", mathTestRotateTranslate(0.7f, 3.0f, -2.0f, 10.0f), 1.0f},
      {"mirror", D3DXMATRIX{{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 4, 0, 1}}}, -1.0f},
      {"projective", D3DXMATRIX{{{2, 1, 0, 1}, {0, 3, 1, 0}, {1, 0, 4, 2}, {0, 1, 0, 5}}}, 128.0f},
  };
  for (const Case& c : cases) {
    D3DXMATRIX inverse{};
    float det = 0.0f;
    ASSERT_EQ(&inverse, D3DXMatrixInverse(&inverse, &det, &c.m)) << c.label;
    EXPECT_NEAR(c.determinant, det, 1e-4f) << c.label;
    mathTestExpectIdentity(mathTestProduct(c.m, inverse), c.label);
    mathTestExpectIdentity(mathTestProduct(inverse, c.m), c.label);
  }
}

TEST(D3DXMath, TheInverseOfARigidTransformUndoesItAndMayOverwriteItsSource) {
  const D3DXMATRIX m = mathTestRotateTranslate(1.2f, 5.0f, 6.0f, -7.0f);
  D3DXMATRIX inverse = m;
  ASSERT_EQ(&inverse, D3DXMatrixInverse(&inverse, nullptr, &inverse));
  // The rotation's transpose, and the translation rotated back and negated.
  const float c = std::cos(1.2f);
  const float s = std::sin(1.2f);
  EXPECT_NEAR(c, inverse.m[0][0], 1e-6f);
  EXPECT_NEAR(-s, inverse.m[0][1], 1e-6f);
  EXPECT_NEAR(-(5.0f * c + 6.0f * s), inverse.m[3][0], 1e-5f);
  EXPECT_NEAR(5.0f * s - 6.0f * c, inverse.m[3][1], 1e-5f);
  EXPECT_NEAR(7.0f, inverse.m[3][2], 1e-6f);
  mathTestExpectIdentity(mathTestProduct(m, inverse), "round trip");
}

TEST(D3DXMath, ASingularMatrixHasNoInverseAndLeavesTheOutputAlone) {
  struct Case {
    const char* label;
    D3DXMATRIX m;
  };
  const Case cases[] = {
      {"zero", D3DXMATRIX{}},
      {"zero row", D3DXMATRIX{{{1, 2, 3, 4}, {0, 0, 0, 0}, {9, 1, 2, 3}, {4, 5, 6, 7}}}},
      {"equal rows", D3DXMATRIX{{{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}, {0, 0, 0, 1}}}},
      {"flattened", D3DXMATRIX{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {3, 4, 5, 1}}}},
  };
  for (const Case& c : cases) {
    D3DXMATRIX out = identityMatrix();
    float det = 99.0f;
    EXPECT_EQ(nullptr, D3DXMatrixInverse(&out, &det, &c.m)) << c.label;
    EXPECT_EQ(0.0f, det) << c.label;
    mathTestExpectIdentity(out, c.label);
  }
}

TEST(D3DXMath, APlaneThroughAPointKeepsItsNormalAsGiven) {
  struct Case {
    D3DXVECTOR3 point, normal;
    D3DXPLANE expected;
  };
  const Case cases[] = {
      {{1, 2, 3}, {0, 1, 0}, {0, 1, 0, -2}},
      {{0, 0, 0}, {0, 0, -1}, {0, 0, -1, 0}},
      {{1, 1, 1}, {2, 0, 2}, {2, 0, 2, -4}},
  };
  for (const Case& c : cases) {
    D3DXPLANE p{};
    EXPECT_EQ(&p, D3DXPlaneFromPointNormal(&p, &c.point, &c.normal));
    EXPECT_EQ(c.expected.a, p.a);
    EXPECT_EQ(c.expected.b, p.b);
    EXPECT_EQ(c.expected.c, p.c);
    EXPECT_EQ(c.expected.d, p.d);
  }
}

TEST(D3DXMath, APlaneMovesWithTheInverseTransposeOfItsTransform) {
  struct Case {
    const char* label;
    D3DXMATRIX transform;
    D3DXVECTOR3 point, normal;
  };
  const Case cases[] = {
      {"translation up", mathTestTranslation(0.0f, 5.0f, 0.0f), {1, 2, 3}, {0, 1, 0}},
      {"translation across", mathTestTranslation(4.0f, -1.0f, 2.0f), {0, 0, 0}, {1, 0, 0}},
      {"rotation and translation", mathTestRotateTranslate(0.5f, 1.0f, 2.0f, 3.0f), {2, 0, 1},
       {0.6f, 0.8f, 0}},
  };
  for (const Case& c : cases) {
    D3DXPLANE plane{};
    D3DXPlaneFromPointNormal(&plane, &c.point, &c.normal);
    D3DXMATRIX inverseTranspose{};
    ASSERT_NE(nullptr, D3DXMatrixInverse(&inverseTranspose, nullptr, &c.transform));
    D3DXMatrixTranspose(&inverseTranspose, &inverseTranspose);
    D3DXPLANE moved{};
    EXPECT_EQ(&moved, D3DXPlaneTransform(&moved, &plane, &inverseTranspose)) << c.label;
    // The moved point lies on the moved plane, whose normal is the moved
    // normal.
    const D3DMATRIX& t = c.transform;
    float q[3];
    float n[3];
    for (int k = 0; k < 3; ++k) {
      q[k] = c.point.x * t.m[0][k] + c.point.y * t.m[1][k] + c.point.z * t.m[2][k] + t.m[3][k];
      n[k] = c.normal.x * t.m[0][k] + c.normal.y * t.m[1][k] + c.normal.z * t.m[2][k];
    }
    EXPECT_NEAR(0.0f, moved.a * q[0] + moved.b * q[1] + moved.c * q[2] + moved.d, 1e-5f) << c.label;
    EXPECT_NEAR(n[0], moved.a, 1e-5f) << c.label;
    EXPECT_NEAR(n[1], moved.b, 1e-5f) << c.label;
    EXPECT_NEAR(n[2], moved.c, 1e-5f) << c.label;
  }
  // y = 2 moved up by 5 is y = 7.
  const D3DXPLANE up{0, 1, 0, -2};
  D3DXMATRIX it{};
  const D3DXMATRIX t = mathTestTranslation(0.0f, 5.0f, 0.0f);
  D3DXMatrixInverse(&it, nullptr, &t);
  D3DXMatrixTranspose(&it, &it);
  D3DXPLANE moved{};
  D3DXPlaneTransform(&moved, &up, &it);
  EXPECT_FLOAT_EQ(0.0f, moved.a);
  EXPECT_FLOAT_EQ(1.0f, moved.b);
  EXPECT_FLOAT_EQ(0.0f, moved.c);
  EXPECT_FLOAT_EQ(-7.0f, moved.d);
}

TEST(D3DXMath, APlaneTransformIsTheRowVectorTimesTheMatrix) {
  const D3DXMATRIX m{{{1, 2, 0, 0}, {0, 1, 3, 0}, {0, 0, 1, 4}, {5, 0, 0, 1}}};
  D3DXPLANE p{1, 2, 3, 4};
  D3DXPlaneTransform(&p, &p, &m);
  EXPECT_EQ(21.0f, p.a);
  EXPECT_EQ(4.0f, p.b);
  EXPECT_EQ(9.0f, p.c);
  EXPECT_EQ(16.0f, p.d);
}
