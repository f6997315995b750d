// MT19937 as in its 1998 reference code (69069 seeding), and the program's
// shared instance.
#include "core/random.h"

namespace {
constexpr uint32_t kMatrixA = 0x9908b0dfu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;
constexpr int kShift = 397;
}  // namespace

void MersenneTwister::seed(uint32_t s) {
  m_words[0] = s;
  for (int i = 1; i < kWords; ++i) m_words[i] = 69069u * m_words[i - 1];
  m_index = kWords;
}

uint32_t MersenneTwister::nextWord() {
  if (m_index >= kWords) {
    if (m_index == kWords + 1) seed(kStartSeed);
    auto twist = [this](int i, int next, int far) {
      uint32_t y = (m_words[i] & kUpperMask) | (m_words[next] & kLowerMask);
      m_words[i] = m_words[far] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    };
    int i = 0;
    for (; i < kWords - kShift; ++i) twist(i, i + 1, i + kShift);
    for (; i < kWords - 1; ++i) twist(i, i + 1, i + kShift - kWords);
    twist(kWords - 1, 0, kShift - 1);
    m_index = 0;
  }
  uint32_t y = m_words[m_index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}

MersenneTwister& programRandom() {
  // Seeded at its first use, so even a draw from another static initialiser
  // sees the seeded generator.
  static MersenneTwister generator(MersenneTwister::kStartSeed);
  return generator;
}

double randomUnit() { return programRandom().nextUnit(); }

double randomInRange(double a, double b) { return a + randomUnit() * (b - a); }
