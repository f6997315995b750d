// The program's one random-number generator: MT19937 seeded through the
// multiplier 69069, with seed 4357 at start, so every run draws the same
// sequence.
#pragma once

#include <cstdint>

class MersenneTwister {
 public:
  static constexpr int kWords = 624;
  static constexpr uint32_t kStartSeed = 4357;

  // Never seeded: the first draw seeds with 4357.
  MersenneTwister() = default;
  explicit MersenneTwister(uint32_t s) { seed(s); }

  void seed(uint32_t s);
  // The next tempered 32-bit word.
  uint32_t nextWord();
  // The next word as a double in [0, 1], both ends reachable.
  double nextUnit() { return wordToUnit(nextWord()); }

  static double wordToUnit(uint32_t word) { return word * 2.3283064370807974e-10; }

 private:
  uint32_t m_words[kWords] = {};
  int m_index = kWords + 1;  // 625 marks a generator that was never seeded
};

// The program's generator, seeded with 4357 before its first draw.
MersenneTwister& programRandom();

// The next number of the program's generator, in [0, 1].
double randomUnit();
// a + randomUnit()·(b − a)
double randomInRange(double a, double b);
