// The sound volume's arithmetic: the soft distance attenuation of 3D sounds
// and the mapping of a volume in percent (already multiplied by the channel
// and master factors) to DirectSound units, hundredths of a decibel.
#pragma once

#include <cstdint>

// The curve of section sound: full volume up to about a third of the way
// from the minimum to the maximum distance, falling with the logarithm of
// the distance, kept within [minValue, maxValue].
struct SoundAttenuationCurve {
  float minDistance = -2.0f;
  float maxDistance = 100.0f;
  float minValue = 0.01f;
  float maxValue = 1.0f;
};

// The factor for a listener `distance` away: -ln((d - min) / (max - min))
// clamped to the bounds. A distance at or below the curve's start (where
// the logarithm has no value) takes the upper bound; never NaN.
float softAttenuationFactor(float distance, const SoundAttenuationCurve& curve);

// 1000 x log2(v / 100) truncated, at least -10000: -1000 per halving. No
// volume (v <= 0, or not a number) and any volume above 100 give -10000,
// silence, which mutes a playing sound when it is applied.
int32_t directSoundVolume(float percent);
