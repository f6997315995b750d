#include "core/adler32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr uint32_t kBase = 65521;
// The most bytes the sums can take before they must be reduced: zlib's
// bound for 32-bit sums.
constexpr size_t kRun = 5552;

void scalarRun(uint32_t& a, uint32_t& b, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    a += bytes[i];
    b += a;
  }
}

#if defined(__SSE2__)
// Runs of sixteen-byte chunks. Over chunks c_0 .. c_{n-1} with byte sums
// S(c_k) and weighted sums W(c_k) = sum of (16 - i) * byte i, the sums move
// to a + sum S(c_k) and b + 16 * n * a + 16 * sum_k sum_{j<k} S(c_j) +
// sum W(c_k); the lanes gather those three sums.
void vectorRun(uint32_t& a, uint32_t& b, const uint8_t* bytes, size_t chunks) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lowWeights = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
  const __m128i highWeights = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
  __m128i sums = zero;      // sum S(c_k)
  __m128i prefixes = zero;  // sum over k of the sums before chunk k
  __m128i weighted = zero;  // sum W(c_k)
  for (size_t k = 0; k < chunks; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
    prefixes = _mm_add_epi32(prefixes, sums);
    sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
    const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), lowWeights);
    const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), highWeights);
    weighted = _mm_add_epi32(weighted, _mm_add_epi32(low, high));
  }
  auto total = [](__m128i lanes) {
    alignas(16) uint32_t v[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), lanes);
    return uint64_t(v[0]) + v[1] + v[2] + v[3];
  };
  const uint64_t newB =
      b + 16 * uint64_t(chunks) * a + 16 * total(prefixes) + total(weighted);
  a = uint32_t((a + total(sums)) % kBase);
  b = uint32_t(newB % kBase);
}
#endif

}  // namespace

uint32_t adler32Update(uint32_t adler, const uint8_t* bytes, size_t n) {
  uint32_t a = adler & 0xFFFF;
  uint32_t b = adler >> 16;
  while (n > 0) {
    size_t run = n < kRun ? n : kRun;
#if defined(__SSE2__)
    const size_t chunks = run / 16;
    vectorRun(a, b, bytes, chunks);
    scalarRun(a, b, bytes + 16 * chunks, run - 16 * chunks);
#else
    scalarRun(a, b, bytes, run);
#endif
    a %= kBase;
    b %= kBase;
    bytes += run;
    n -= run;
  }
  return b << 16 | a;
}
