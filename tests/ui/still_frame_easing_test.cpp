// The easing table: every curve starts at b and ends at b + c, names map to
// their places, and the middle of the curves has the values worked out by
// hand from their equations.
#include "ui/still_frame_easing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

const char* const kEasingTestNames[kEasingCount] = {
    "None.EaseNone",       "None.EaseIn",         "None.EaseOut",          "None.EaseInOut",
    "Elastic.EaseIn",      "Elastic.EaseOut",     "Elastic.EaseInOut",     "Bounce.EaseIn",
    "Bounce.EaseOut",      "Bounce.EaseInOut",    "Back.EaseIn",           "Back.EaseOut",
    "Back.EaseInOut",      "Circular.EaseIn",     "Circular.EaseOut",      "Circular.EaseInOut",
    "Cubic.EaseIn",        "Cubic.EaseOut",       "Cubic.EaseInOut",       "Exponential.EaseIn",
    "Exponential.EaseOut", "Exponential.EaseInOut", "Linear.EaseNone",     "Linear.EaseIn",
    "Linear.EaseOut",      "Linear.EaseInOut",    "Quadratic.EaseIn",      "Quadratic.EaseOut",
    "Quadratic.EaseInOut", "Quartic.EaseIn",      "Quartic.EaseOut",       "Quartic.EaseInOut",
    "Quintic.EaseIn",      "Quintic.EaseOut",     "Quintic.EaseInOut",     "Sine.EaseIn",
    "Sine.EaseOut",        "Sine.EaseInOut",
};

TEST(StillFrameEasingTest, EveryCurveStartsAtBAndEndsAtBPlusC) {
  // Start 10, change 30, over 2 s; the exponential curves come within
  // 2^-10 of the other end.
  for (int i = 0; i < kEasingCount; ++i) {
    ASSERT_EQ(i, easingIndex(kEasingTestNames[i])) << kEasingTestNames[i];
    EXPECT_STREQ(kEasingTestNames[i], easingName(i));
    const bool exponential = i >= 19 && i <= 21;
    const float slack = exponential ? 30.0f / 1024.0f : 1e-4f;
    EXPECT_NEAR(10.0f, evaluateEasing(i, 0.0f, 10.0f, 30.0f, 2.0f), slack) << kEasingTestNames[i];
    EXPECT_NEAR(40.0f, evaluateEasing(i, 2.0f, 10.0f, 30.0f, 2.0f), slack) << kEasingTestNames[i];
  }
  // The curves that name their ends exactly.
  for (int i : {4, 5, 6, 19, 20, 21}) {
    EXPECT_EQ(10.0f, evaluateEasing(i, 0.0f, 10.0f, 30.0f, 2.0f)) << kEasingTestNames[i];
    EXPECT_EQ(40.0f, evaluateEasing(i, 2.0f, 10.0f, 30.0f, 2.0f)) << kEasingTestNames[i];
  }
}

TEST(StillFrameEasingTest, MidpointsFromTheEquations) {
  // b = 0, c = 1, d = 1 at t = 0.5 unless told.
  const struct {
    const char* name;
    float t;
    float value;
  } cases[] = {
      {"None.EaseInOut", 0.5f, 0.5f},
      {"Linear.EaseNone", 0.25f, 0.25f},
      {"Quadratic.EaseIn", 0.5f, 0.25f},
      {"Quadratic.EaseOut", 0.5f, 0.75f},
      {"Quadratic.EaseInOut", 0.25f, 0.125f},
      {"Quadratic.EaseInOut", 0.75f, 0.875f},
      {"Cubic.EaseIn", 0.5f, 0.125f},
      {"Cubic.EaseOut", 0.5f, 0.875f},
      {"Cubic.EaseInOut", 0.75f, 0.9375f},
      {"Quartic.EaseIn", 0.5f, 0.0625f},
      {"Quartic.EaseOut", 0.5f, 0.9375f},
      {"Quartic.EaseInOut", 0.25f, 0.03125f},
      {"Quintic.EaseIn", 0.5f, 0.03125f},
      {"Quintic.EaseOut", 0.5f, 0.96875f},
      {"Quintic.EaseInOut", 0.75f, 0.984375f},
      {"Sine.EaseIn", 0.5f, 0.29289322f},   // 1 - cos(pi/4)
      {"Sine.EaseOut", 0.5f, 0.70710678f},  // sin(pi/4)
      {"Sine.EaseInOut", 0.5f, 0.5f},
      {"Circular.EaseIn", 0.5f, 0.13397460f},   // 1 - sqrt(0.75)
      {"Circular.EaseOut", 0.5f, 0.86602540f},  // sqrt(0.75)
      {"Exponential.EaseIn", 0.5f, 0.03125f},   // 2^-5
      {"Exponential.EaseOut", 0.5f, 0.96875f},
      {"Exponential.EaseInOut", 0.25f, 0.015625f},  // 2^-5 / 2
      {"Back.EaseIn", 0.5f, -0.08769750f},  // 0.25 (2.70158 x 0.5 - 1.70158)
      {"Back.EaseOut", 0.5f, 1.08769750f},
      {"Bounce.EaseOut", 0.5f, 0.765625f},  // 7.5625 (0.5 - 1.5/2.75)^2 + 0.75
      {"Bounce.EaseOut", 0.2f, 0.3025f},    // 7.5625 x 0.04
      {"Bounce.EaseIn", 0.5f, 0.234375f},
      {"Bounce.EaseInOut", 0.25f, 0.1171875f},
      {"Elastic.EaseOut", 0.5f, 1.015625f},     // 1 + 2^-5 sin(5 pi / 6)
      {"Elastic.EaseIn", 0.5f, -0.015625f},     // -2^-5 sin(pi/6 - 4 pi)
      {"Elastic.EaseInOut", 0.5f, 0.5f},
  };
  for (const auto& c : cases) {
    const int index = easingIndex(c.name);
    ASSERT_NE(kUnknownEasing, index) << c.name;
    EXPECT_NEAR(c.value, evaluateEasing(index, c.t, 0.0f, 1.0f, 1.0f), 1e-5f)
        << c.name << " at " << c.t;
  }
  // Back InOut overshoots with s x 1.525 below the start in its first half.
  const float s = 1.70158f * 1.525f;
  EXPECT_NEAR(0.5f * 0.25f * ((s + 1.0f) * 0.5f - s),
              evaluateEasing(easingIndex("Back.EaseInOut"), 0.25f, 0.0f, 1.0f, 1.0f), 1e-5f);
}

TEST(StillFrameEasingTest, NamesAreExact) {
  for (const char* name : {"linear.easein", "Linear.Easein", "Linear", "", " Sine.EaseIn",
                           "Sine.EaseIn ", "Elastic.EaseInout"}) {
    EXPECT_EQ(kUnknownEasing, easingIndex(name)) << '"' << name << '"';
  }
  EXPECT_EQ(kUnknownEasing, easingIndex(nullptr));
  EXPECT_EQ(nullptr, easingName(kEasingCount));
  EXPECT_EQ(nullptr, easingName(-1));
  std::set<std::string> names;
  for (int i = 0; i < kEasingCount; ++i) names.insert(easingName(i));
  EXPECT_EQ(size_t(kEasingCount), names.size());
}

}  // namespace
