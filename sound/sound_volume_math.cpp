#include "sound/sound_volume_math.h"

#include <cmath>

float softAttenuationFactor(float distance, const SoundAttenuationCurve& curve) {
  const float span = curve.maxDistance - curve.minDistance;
  const float share = span != 0.0f ? (distance - curve.minDistance) / span : 0.0f;
  // At or before the curve's start, and for a curve without length, the
  // sound keeps its full share.
  if (!(share > 0.0f)) return curve.maxValue;
  const float v = -std::log(share);
  if (!(v >= curve.minValue)) return curve.minValue;
  if (v > curve.maxValue) return curve.maxValue;
  return v;
}

int32_t directSoundVolume(float percent) {
  if (!(percent > 0.0f) || percent > 100.0f) return -10000;
  const double e = std::trunc(std::log(double(percent) / 100.0) * 1442.6950408889538);
  return e < -10000.0 ? -10000 : int32_t(e);
}
