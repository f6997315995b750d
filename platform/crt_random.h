// The C library's rand() and srand(): one generator for the whole process,
// shared by every caller that the original drew from the C library's
// generator (random resource variants, random signs of script variables).
// The sequence is the C standard's portable example generator, seeded with 1.
#pragma once

namespace platform {

constexpr int CRT_RAND_MAX = 0x7FFF;

// The next value in 0..CRT_RAND_MAX.
int rand();
void srand(unsigned seed);

}  // namespace platform
