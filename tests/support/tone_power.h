// The power of one frequency in a stretch of 16-bit stereo samples, for the
// tests that find notes in what the sound device played: the Goertzel
// recurrence over a Hann window. A sine of amplitude A at that frequency
// gives about (A * count / 4)^2.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// `channel` 0 is left, 1 right; `count` frames from frame `first` at `rate`.
inline double tonePower(const std::vector<int16_t>& stereo, size_t first, size_t count,
                        double hertz, double rate, int channel = 0) {
  if (count < 2 || (first + count) * 2 > stereo.size()) return 0.0;
  const double pi = std::acos(-1.0);
  const double coefficient = 2.0 * std::cos(2.0 * pi * hertz / rate);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(count - 1));
    const double s0 = window * stereo[2 * (first + i) + size_t(channel)] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}
