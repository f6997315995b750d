// The runtime's integer generator that particle picks draw from (rows,
// frames, coins, emission points): a linear congruential sequence from seed
// 1 whose outputs lie in 0..32767. Continuous values come from
// `randomUnit` (core/random.h) instead.
#pragma once

#include <cstdint>

class RuntimeRandom {
 public:
  static constexpr uint32_t kStartSeed = 1;
  static constexpr int32_t kMax = 0x7FFF;

  explicit RuntimeRandom(uint32_t seed = kStartSeed) : m_state(seed) {}

  void seed(uint32_t s) { m_state = s; }
  // The next value, 0..32767.
  int32_t next() {
    m_state = m_state * 214013u + 2531011u;
    return int32_t((m_state >> 16) & 0x7FFFu);
  }

 private:
  uint32_t m_state;
};

// The shared generator; one sequence for the whole program.
RuntimeRandom& runtimeRandom();
// The next value of the shared generator, 0..32767.
inline int32_t runtimeRandomNext() { return runtimeRandom().next(); }
