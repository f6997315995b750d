// Near-equality checks of the maths tests, and the pi their rotations use.
#pragma once

#include <gtest/gtest.h>

#include "core/matrix34.h"
#include "core/quaternion.h"

inline constexpr float kPi = 3.14159265358979f;

// The tolerance is absolute and per component; an eps of 0 demands equal values.
inline void expectNear(const Vector3& a, const Vector3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// The trace adds the row number to a failure reported by the vector overload.
inline void expectNear(const Matrix33& a, const Matrix33& b, float eps = 1e-5f) {
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    expectNear(a.row[r], b.row[r], eps);
  }
}

// Compares components, so q and -q differ here although they describe the same rotation.
inline void expectNear(const Quaternion& a, const Quaternion& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
  EXPECT_NEAR(a.w, b.w, eps);
}
