// The volume arithmetic: percent to DirectSound units and the soft 3D
// attenuation curve, at the values the options and the scripts give.
#include "sound/sound_volume_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SoundVolumeMathTest, PercentMapsToHundredthsOfADecibel) {
  const struct {
    float percent;
    int32_t units;
  } cases[] = {
      {60.0f, -736},    // volume 100 at setup volume 0.6
      {30.0f, -1736},
      {50.0f, -999},    // the truncation of just above -1000
      {100.0f, 0},
      {0.1f, -9965},
      {0.05f, -10000},  // the formula would give -10965
      {0.0f, -10000},
      {-5.0f, -10000},
      {150.0f, -10000},  // above 100 is silence, as none is
      {100.01f, -10000},
      {std::numeric_limits<float>::infinity(), -10000},
      {std::numeric_limits<float>::quiet_NaN(), -10000},
  };
  for (const auto& c : cases) EXPECT_EQ(c.units, directSoundVolume(c.percent)) << c.percent;
}

TEST(SoundVolumeMathTest, TheSoftCurveKeepsNearSoundsFullAndFarOnesAtItsFloor) {
  const SoundAttenuationCurve curve;  // -2, 100, 0.01, 1
  const struct {
    float distance;
    float factor;
  } cases[] = {
      {0.0f, 1.0f},     {35.5f, 1.0f},  // within about 35.5 units: full
      {100.0f, 0.01f},  {500.0f, 0.01f},
      {-2.0f, 1.0f},    {-10.0f, 1.0f},  // at or before the start: the upper bound
  };
  for (const auto& c : cases) {
    const float f = softAttenuationFactor(c.distance, curve);
    EXPECT_FALSE(std::isnan(f)) << c.distance;
    EXPECT_FLOAT_EQ(c.factor, f) << c.distance;
  }
  // Between the two ends the factor is the curve's own value.
  EXPECT_NEAR(-std::log((50.0f + 2.0f) / 102.0f), softAttenuationFactor(50.0f, curve), 1e-6f);
  // A curve without length keeps full volume.
  SoundAttenuationCurve flat;
  flat.minDistance = flat.maxDistance = 10.0f;
  EXPECT_FLOAT_EQ(1.0f, softAttenuationFactor(20.0f, flat));
}

}  // namespace
