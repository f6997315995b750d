// The stretches of digital silence in what a sound device played (16-bit
// stereo): runs in which both sides stay within a step or two of zero, for
// the tests that hold a run's sound to having no gaps. A run that lasts to
// the end is where the program stopped, and is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

struct SilentStretch {
  double start = 0.0;    // seconds from the first frame
  double seconds = 0.0;
};

inline std::vector<SilentStretch> silentStretches(const std::vector<int16_t>& stereo, double rate,
                                                  double shortest, int quiet = 2) {
  std::vector<SilentStretch> found;
  const size_t frames = stereo.size() / 2;
  size_t start = 0, length = 0;
  for (size_t i = 0; i < frames; ++i) {
    if (std::abs(stereo[2 * i]) <= quiet && std::abs(stereo[2 * i + 1]) <= quiet) {
      if (length++ == 0) start = i;
      continue;
    }
    if (length > 0 && double(length) / rate >= shortest) {
      found.push_back({double(start) / rate, double(length) / rate});
    }
    length = 0;
  }
  return found;
}
