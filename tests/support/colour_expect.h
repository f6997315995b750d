// Colours in tests of drawn pixels: one from channel values worked out as
// reals, and a comparison that allows each channel one step of rounding.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

// Each channel of `actual` within one step of `expected`.
inline ::testing::AssertionResult nearColour(uint32_t actual, uint32_t expected) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
    if (a - e > 1 || e - a > 1) {
      char text[64];
      std::snprintf(text, sizeof text, "0x%08X, expected 0x%08X", actual, expected);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// A colour from channel values worked out as reals (0..1), rounded.
inline uint32_t argb(double a, double r, double g, double b) {
  auto c = [](double v) {
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    return uint32_t(v * 255.0 + 0.5);
  };
  return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}
