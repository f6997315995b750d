// The easing curves (the classic start/change/duration equations) and their
// name table. The evaluator always leaves amplitude and period at 0, so each
// curve takes its default: period 0.3 d (0.45 d for the elastic in-out),
// amplitude c, overshoot 1.70158.
#include "ui/still_frame_easing.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kEasePi = 3.14159265358979f;

// The curves share this signature so that the table below can hold them. None of them clamps t, so
// the caller keeps it within 0..d and d above zero. With b = 5, c = 10, t = 1 and d = 4 this one
// gives 7.5.
float easeLinear(float t, float b, float c, float d) { return c * t / d + b; }

// Elastic with a = p = 0: the period given, amplitude c, s = p / 4.
float easeElasticIn(float t, float b, float c, float d) {
  // At the start the formula leaves a residue of about 0.0005 c, so b is returned exactly, before
  // the division by d.
  if (t == 0.0f) return b;
  t /= d;
  if (t == 1.0f) return b + c;
  const float p = d * 0.3f;
  const float s = p / 4.0f;
  // From here t runs from -1 to 0 and the envelope 2^(10 t) grows from 1/1024 to 1. At t = 0 the
  // shift s puts the sine at -90 degrees, and the leading minus turns that into the full change c.
  t -= 1.0f;
  return -(c * std::pow(2.0f, 10.0f * t) * std::sin((t * d - s) * (2.0f * kEasePi) / p)) + b;
}

float easeElasticOut(float t, float b, float c, float d) {
  if (t == 0.0f) return b;
  t /= d;
  // The decaying sine would still stand about 0.0005 c off the target here, so the end value is
  // returned exactly.
  if (t == 1.0f) return b + c;
  const float p = d * 0.3f;
  const float s = p / 4.0f;
  return c * std::pow(2.0f, -10.0f * t) * std::sin((t * d - s) * (2.0f * kEasePi) / p) + c + b;
}

float easeElasticInOut(float t, float b, float c, float d) {
  if (t == 0.0f) return b;
  // Time is scaled to 0..2, which is why the end test compares with 2. The halves meet at 1, where
  // the sine is -1 and both give c / 2.
  t /= d / 2.0f;
  if (t == 2.0f) return b + c;
  const float p = d * (0.3f * 1.5f);
  const float s = p / 4.0f;
  t -= 1.0f;
  if (t < 0.0f) {
    return -0.5f * (c * std::pow(2.0f, 10.0f * t) * std::sin((t * d - s) * (2.0f * kEasePi) / p)) +
           b;
  }
  return c * std::pow(2.0f, -10.0f * t) * std::sin((t * d - s) * (2.0f * kEasePi) / p) * 0.5f + c +
         b;
}

// Four parabolas of equal steepness, 7.5625 being 2.75 squared. The first reaches c at u = 1 /
// 2.75; the others dip to 0.75 c, 0.9375 c and 0.984375 c and touch c at their edges, for example
// 0.25 + 0.75 = 1 at u = 2 / 2.75.
float easeBounceOut(float t, float b, float c, float d) {
  float u = t / d;
  if (u < 1.0f / 2.75f) return c * (7.5625f * u * u) + b;
  if (u < 2.0f / 2.75f) {
    u -= 1.5f / 2.75f;
    return c * (7.5625f * u * u + 0.75f) + b;
  }
  if (u < 2.5f / 2.75f) {
    u -= 2.25f / 2.75f;
    return c * (7.5625f * u * u + 0.9375f) + b;
  }
  u -= 2.625f / 2.75f;
  return c * (7.5625f * u * u + 0.984375f) + b;
}

float easeBounceIn(float t, float b, float c, float d) {
  // The out curve mirrored in time and value. It runs with start 0 so that b is added once, after
  // the mirroring.
  return c - easeBounceOut(d - t, 0.0f, c, d) + b;
}

float easeBounceInOut(float t, float b, float c, float d) {
  // Each half runs its curve at double speed and half height; at t = d / 2 both give c / 2.
  if (t < d / 2.0f) return easeBounceIn(t * 2.0f, 0.0f, c, d) * 0.5f + b;
  return easeBounceOut(t * 2.0f - d, 0.0f, c, d) * 0.5f + c * 0.5f + b;
}

// This value makes the back curves pass their range by about 10% of c, so a tweened field briefly
// leaves the span between its two ends.
constexpr float kEaseBackOvershoot = 1.70158f;

float easeBackIn(float t, float b, float c, float d) {
  const float s = kEaseBackOvershoot;
  t /= d;
  return c * t * t * ((s + 1.0f) * t - s) + b;
}

float easeBackOut(float t, float b, float c, float d) {
  const float s = kEaseBackOvershoot;
  t = t / d - 1.0f;
  return c * (t * t * ((s + 1.0f) * t + s) + 1.0f) + b;
}

float easeBackInOut(float t, float b, float c, float d) {
  // Each half is scaled by c / 2, so the overshoot is enlarged by 1.525 to keep the excursion near
  // 10% of c.
  const float s = kEaseBackOvershoot * 1.525f;
  t /= d / 2.0f;
  if (t < 1.0f) return c / 2.0f * (t * t * ((s + 1.0f) * t - s)) + b;
  t -= 2.0f;
  return c / 2.0f * (t * t * ((s + 1.0f) * t + s) + 2.0f) + b;
}

float easeCircIn(float t, float b, float c, float d) {
  // The circle needs t / d within -1..1, as the root of a negative number is NaN. At t = 0.6 d the
  // root is 0.8 and the curve has covered 0.2 c.
  t /= d;
  return -c * (std::sqrt(1.0f - t * t) - 1.0f) + b;
}

float easeCircOut(float t, float b, float c, float d) {
  t = t / d - 1.0f;
  return c * std::sqrt(1.0f - t * t) + b;
}

float easeCircInOut(float t, float b, float c, float d) {
  t /= d / 2.0f;
  if (t < 1.0f) return -c / 2.0f * (std::sqrt(1.0f - t * t) - 1.0f) + b;
  t -= 2.0f;
  return c / 2.0f * (std::sqrt(1.0f - t * t) + 1.0f) + b;
}

// The power curves: t^n in, 1 - (1 - t)^n out, halves joined in-out.
template <int N>
float easePowerTerm(float t) {
  float v = 1.0f;
  for (int i = 0; i < N; ++i) v *= t;
  return v;
}

template <int N>
float easePowerIn(float t, float b, float c, float d) {
  return c * easePowerTerm<N>(t / d) + b;
}

template <int N>
float easePowerOut(float t, float b, float c, float d) {
  // u runs from -1 to 0, so its odd powers are negative and its even ones positive, hence the two
  // forms below. Halfway, the cubic gives -0.125 + 1 = 0.875 of c and the quadratic -(0.25 - 1) =
  // 0.75.
  const float u = t / d - 1.0f;
  // (u^n - 1) for odd n, -(u^n - 1) for even n: the same 1 - (1 - t)^n.
  return (N % 2 ? c * (easePowerTerm<N>(u) + 1.0f) : -c * (easePowerTerm<N>(u) - 1.0f)) + b;
}

template <int N>
float easePowerInOut(float t, float b, float c, float d) {
  t /= d / 2.0f;
  if (t < 1.0f) return c / 2.0f * easePowerTerm<N>(t) + b;
  t -= 2.0f;
  return (N % 2 ? c / 2.0f * (easePowerTerm<N>(t) + 2.0f)
                : -c / 2.0f * (easePowerTerm<N>(t) - 2.0f)) +
         b;
}

float easeExpoIn(float t, float b, float c, float d) {
  // Without the test the curve would start at c / 1024 above b, since 2^-10 is not zero.
  return t == 0.0f ? b : c * std::pow(2.0f, 10.0f * (t / d - 1.0f)) + b;
}

float easeExpoOut(float t, float b, float c, float d) {
  // The exact comparison works for finished tweens because updateTweens sets the elapsed time to
  // the duration itself; otherwise the value would stop c / 1024 short.
  return t == d ? b + c : c * (-std::pow(2.0f, -10.0f * t / d) + 1.0f) + b;
}

float easeExpoInOut(float t, float b, float c, float d) {
  if (t == 0.0f) return b;
  if (t == d) return b + c;
  t /= d / 2.0f;
  if (t < 1.0f) return c / 2.0f * std::pow(2.0f, 10.0f * (t - 1.0f)) + b;
  t -= 1.0f;
  return c / 2.0f * (-std::pow(2.0f, -10.0f * t) + 2.0f) + b;
}

float easeSineIn(float t, float b, float c, float d) {
  return -c * std::cos(t / d * (kEasePi / 2.0f)) + c + b;
}

float easeSineOut(float t, float b, float c, float d) {
  return c * std::sin(t / d * (kEasePi / 2.0f)) + b;
}

float easeSineInOut(float t, float b, float c, float d) {
  return -c / 2.0f * (std::cos(kEasePi * t / d) - 1.0f) + b;
}

using EasingFunction = float (*)(float, float, float, float);

struct EasingEntry {
  const char* name;
  EasingFunction function;
};

// Saved tweens store the row number, so reordering or inserting rows changes the curve of existing
// records. The row count must match kEasingCount, because a row left out would have a null name
// for the search to compare.
const EasingEntry kEasings[kEasingCount] = {
    {"None.EaseNone", easeLinear},
    {"None.EaseIn", easeLinear},
    {"None.EaseOut", easeLinear},
    {"None.EaseInOut", easeLinear},
    {"Elastic.EaseIn", easeElasticIn},
    {"Elastic.EaseOut", easeElasticOut},
    {"Elastic.EaseInOut", easeElasticInOut},
    {"Bounce.EaseIn", easeBounceIn},
    {"Bounce.EaseOut", easeBounceOut},
    {"Bounce.EaseInOut", easeBounceInOut},
    {"Back.EaseIn", easeBackIn},
    {"Back.EaseOut", easeBackOut},
    {"Back.EaseInOut", easeBackInOut},
    {"Circular.EaseIn", easeCircIn},
    {"Circular.EaseOut", easeCircOut},
    {"Circular.EaseInOut", easeCircInOut},
    {"Cubic.EaseIn", easePowerIn<3>},
    {"Cubic.EaseOut", easePowerOut<3>},
    {"Cubic.EaseInOut", easePowerInOut<3>},
    {"Exponential.EaseIn", easeExpoIn},
    {"Exponential.EaseOut", easeExpoOut},
    {"Exponential.EaseInOut", easeExpoInOut},
    {"Linear.EaseNone", easeLinear},
    {"Linear.EaseIn", easeLinear},
    {"Linear.EaseOut", easeLinear},
    {"Linear.EaseInOut", easeLinear},
    {"Quadratic.EaseIn", easePowerIn<2>},
    {"Quadratic.EaseOut", easePowerOut<2>},
    {"Quadratic.EaseInOut", easePowerInOut<2>},
    {"Quartic.EaseIn", easePowerIn<4>},
    {"Quartic.EaseOut", easePowerOut<4>},
    {"Quartic.EaseInOut", easePowerInOut<4>},
    {"Quintic.EaseIn", easePowerIn<5>},
    {"Quintic.EaseOut", easePowerOut<5>},
    {"Quintic.EaseInOut", easePowerInOut<5>},
    {"Sine.EaseIn", easeSineIn},
    {"Sine.EaseOut", easeSineOut},
    {"Sine.EaseInOut", easeSineInOut},
};

}  // namespace

int easingIndex(const char* name) {
  if (!name) return kUnknownEasing;
  for (int i = 0; i < kEasingCount; ++i) {
    if (std::strcmp(kEasings[i].name, name) == 0) return i;
  }
  return kUnknownEasing;
}

const char* easingName(int index) {
  return index >= 0 && index < kEasingCount ? kEasings[index].name : nullptr;
}

float evaluateEasing(int index, float t, float b, float c, float d) {
  // An index such as kUnknownEasing falls back to the linear curve instead of reading past the
  // table.
  const EasingFunction f =
      index >= 0 && index < kEasingCount ? kEasings[index].function : easeLinear;
  return f(t, b, c, d);
}
