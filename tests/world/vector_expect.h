// A check of a vector of the world tests, component by component, with the
// name of what is checked in the failure message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/vector3.h"

inline void expectVector(const Vector3& expected, const Vector3& actual, const std::string& what) {
  EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
  EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
  EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}
