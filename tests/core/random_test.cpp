#include "core/random.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

// The standard library's MT19937 loaded with the state of the 69069 seeding:
// an independent reference for the recurrence and the tempering.
std::mt19937 referenceFor(uint32_t seed) {
  std::ostringstream state;
  uint32_t word = seed;
  for (int i = 0; i < 624; ++i) {
    state << word << ' ';
    word *= 69069u;
  }
  // libstdc++'s text form ends with the index; 624 regenerates first.
  state << 624;
  std::mt19937 engine;
  std::istringstream in(state.str());
  in >> engine;
  return engine;
}

// Runs first in its own process (ctest starts one per test), so this is the
// first draw of the program.
TEST(Random, FirstDrawIsTheFirstOutputForSeed4357) {
  std::mt19937 reference = referenceFor(4357);
  uint32_t first = reference();
  EXPECT_EQ(randomUnit(), double(first) * 2.3283064370807974e-10);
}

TEST(Random, SequenceMatchesTheReferenceAcrossRegenerations) {
  for (uint32_t seed : {4357u, 1u, 0xdeadbeefu}) {
    SCOPED_TRACE(seed);
    std::mt19937 reference = referenceFor(seed);
    MersenneTwister generator(seed);
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(generator.nextWord(), reference()) << "draw " << i;
  }
}

TEST(Random, UnseededGeneratorSeedsWith4357AtItsFirstDraw) {
  MersenneTwister unseeded;
  MersenneTwister seeded(4357);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(unseeded.nextWord(), seeded.nextWord());
}

TEST(Random, UnitScaleReachesBothEnds) {
  EXPECT_EQ(MersenneTwister::wordToUnit(0xFFFFFFFFu), 1.0);
  EXPECT_EQ(MersenneTwister::wordToUnit(0), 0.0);
}

TEST(Random, RangeScalesTheNextUnit) {
  MersenneTwister saved = programRandom();
  MersenneTwister copy = saved;
  double unit = copy.nextUnit();
  EXPECT_DOUBLE_EQ(randomInRange(2.0, 6.0), 2.0 + unit * 4.0);
  EXPECT_EQ(programRandom().nextWord(), copy.nextWord());
  programRandom() = saved;
}

}  // namespace
