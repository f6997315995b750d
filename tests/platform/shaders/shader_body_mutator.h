// Damaged shader bodies for the mutation loops of the token reader, the
// disassembler and the devices: a seed body with one to three of its words
// changed (a bit flipped, a length field, a random word, another opcode, an
// end or a comment token) and now and then cut short.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

// Assembly of the seed bodies: a vertex and a pixel shader that use every
// kind of register, declaration, definition, flow control and modifier.
inline const char* const kShaderMutationSeeds[] = {
    "vs_2_0\ndcl_position v0\ndcl_blendindices v1\ndcl_texcoord3 v2\n"
    "def c0, 1, 0.5, -2, 3e-5\ndefi i0, 3, 0, 1, 0\ndefb b1, true\n"
    "mova a0.x, v1.x\nm4x3 r0.xyz, v0, c[a0.x + 10]\nmov r0.w, c0.x\nm4x4 oPos, r0, c4\n"
    "loop aL, i0\nadd r1, r1, c[aL + 2]\nendloop\nif b1\nmov oT0.xy, -v2.yx\nendif\n"
    "expp r2, r1.x\nlit r3, r2\nmov oD0, r3\nmov oFog, r1.w\nmov oPts, r1.z\n",
    "ps_2_0\ndcl t0.xy\ndcl v0\ndcl_2d s0\ndcl_cube s1\ndcl_volume s2\n"
    "def c1, 0.25, -1, 2, 0\ntexld r0, t0, s0\ntexldp r1, t0, s1\ntexldb r2, t0, s2\n"
    "cmp_sat r3, -r0, c1.x, r1\ndp2add r4.x, r3, c1, r2.y\nmad_pp r5, r4.x, v0, c1.w\n"
    "texkill r5\nmov oC0, r5\nmov oDepth, r4.x\n",
};

class ShaderBodyMutator {
 public:
  explicit ShaderBodyMutator(uint32_t seed) : m_random(seed) {}

  std::vector<uint32_t> mutate(std::vector<uint32_t> body) {
    for (int edits = 1 + int(next(3)); edits > 0 && !body.empty(); --edits) {
      uint32_t& word = body[next(uint32_t(body.size()))];
      switch (next(5)) {
        case 0:
          word ^= 1u << next(32);
          break;
        case 1:
          word = (word & 0xF0FFFFFFu) | (next(16) << 24);  // a length field
          break;
        case 2:
          word = uint32_t(m_random());
          break;
        case 3:
          word = (word & 0xFFFF0000u) | next(100);  // another opcode
          break;
        default:
          word = next(2) ? 0x0000FFFFu : 0xFFFE0000u | next(0x400);
          break;
      }
    }
    if (next(6) == 0) body.resize(next(uint32_t(body.size())));
    return body;
  }

  uint32_t next(uint32_t bound) { return bound ? uint32_t(m_random() % bound) : 0; }

 private:
  std::mt19937 m_random;
};
