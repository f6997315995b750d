// What the sample's window tests share: the loudness of what a run played
// (SDL's file driver's raw samples, the click's peak as the sound log gives
// it).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

// The largest magnitude of raw 16-bit samples.
inline int rawPeak(const std::string& raw) {
  int most = 0;
  for (size_t at = 0; at + 2 <= raw.size(); at += 2) {
    int16_t v;
    std::memcpy(&v, raw.data() + at, 2);
    most = std::max(most, std::abs(int(v)));
  }
  return most;
}

// The largest peak of the click's "Sound buffer [click] played N bytes,
// peak P" lines, or -1.
inline int clickPeakOf(const std::vector<std::string>& texts) {
  int clickPeak = -1;
  for (const std::string& t : texts) {
    const size_t at = t.find("Sound buffer [click] played ");
    if (at == std::string::npos) continue;
    unsigned long long bytes = 0;
    int peak = 0;
    if (std::sscanf(t.c_str() + at, "Sound buffer [click] played %llu bytes, peak %d", &bytes,
                    &peak) == 2) {
      clickPeak = std::max(clickPeak, peak);
    }
  }
  return clickPeak;
}
