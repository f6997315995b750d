// The NaN tests of vectors and transforms: only the bit patterns of a NaN
// count, infinities and the extreme finite values do not.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "core/value_limits.h"

namespace {

float floatOf(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST(NaNTest, OnlyNaNPatternsCount) {
  struct Case {
    uint32_t bits;
    bool nan;
  };
  const Case cases[] = {
      {0x7FC00000u, true},   // quiet NaN
      {0x7F800001u, true},   // signalling NaN
      {0xFFC00000u, true},   // negative quiet NaN
      {0x7FFFFFFFu, true},   // every mantissa bit
      {0x7F800000u, false},  // +infinity
      {0xFF800000u, false},  // -infinity
      {0x7F7FFFFFu, false},  // the largest finite value
      {0x00000001u, false},  // the smallest denormal
      {0x00000000u, false},
  };
  for (const Case& c : cases) {
    for (int component = 0; component < 3; ++component) {
      Vector3 v(1.0f, 2.0f, 3.0f);
      (&v.x)[component] = floatOf(c.bits);
      EXPECT_EQ(c.nan, vector3HasNaN(v)) << std::hex << c.bits << " at " << component;
    }
    for (int row = 0; row < 4; ++row) {
      Matrix34 m(1.0f);
      Vector3& target = row < 3 ? m.axes.row[row] : m.t;
      target.y = floatOf(c.bits);
      EXPECT_EQ(c.nan, matrixHasNaN(m)) << std::hex << c.bits << " in row " << row;
    }
  }
  EXPECT_FALSE(matrixHasNaN(Matrix34(1.0f)));
  EXPECT_TRUE(vector3HasNaN(Vector3(0, 0, std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
