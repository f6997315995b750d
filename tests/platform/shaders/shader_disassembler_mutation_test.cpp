// The disassembler against damaged bodies: mutated token streams, read from
// buffers of exactly their size, give text or the reader's reason, never a
// crash or a read past the buffer; a damaged body the reader still takes
// as vs_2_0 or ps_2_0 disassembles to text that assembles to its tokens.
// Meant to run under AddressSanitizer.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/d3dx9/shader_assembler.h"
#include "platform/shaders/shader_disassembler.h"
#include "platform/shaders/shader_reader.h"

using namespace platform;

namespace {

const char* const kDisassemblySeeds[] = {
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

std::vector<uint32_t> assembleSeed(const char* text) {
  std::vector<uint32_t> tokens;
  std::string errors;
  EXPECT_TRUE(assembleShader(text, std::char_traits<char>::length(text), nullptr, nullptr,
                             tokens, errors))
      << errors;
  return tokens;
}

}  // namespace

TEST(ShaderDisassemblerMutation, DamagedBodiesDisassembleOrAreRefusedWithinTheirTokens) {
  std::mt19937 random(20261226u);
  auto next = [&random](uint32_t bound) { return uint32_t(random() % bound); };
  std::vector<std::vector<uint32_t>> seeds;
  for (const char* text : kDisassemblySeeds) seeds.push_back(assembleSeed(text));
  ASSERT_FALSE(seeds[0].empty());
  ASSERT_FALSE(seeds[1].empty());
  int readBack = 0;
  for (int round = 0; round < 6000; ++round) {
    std::vector<uint32_t> body = seeds[size_t(round) % seeds.size()];
    for (int edits = 1 + int(next(3)); edits > 0; --edits) {
      uint32_t& word = body[next(uint32_t(body.size()))];
      switch (next(5)) {
        case 0:
          word ^= 1u << next(32);
          break;
        case 1:
          word = (word & 0xF0FFFFFFu) | (next(16) << 24);
          break;  // a length field
        case 2:
          word = uint32_t(random());
          break;
        case 3:
          word = (word & 0xFFFF0000u) | next(100);
          break;  // another opcode
        default:
          word = next(2) ? 0x0000FFFFu : 0xFFFE0000u | next(0x400);
          break;
      }
    }
    if (next(6) == 0) body.resize(next(uint32_t(body.size())));
    // A buffer of exactly the body's words, so a read past it is caught.
    std::unique_ptr<uint32_t[]> exact(new uint32_t[body.size() + (body.empty() ? 1 : 0)]);
    std::copy(body.begin(), body.end(), exact.get());
    const std::string text = disassembleShaderTokens(exact.get(), body.size());
    ASSERT_FALSE(text.empty());
    ASSERT_EQ('\n', text.back());

    DecodedShader program;
    std::string why;
    if (!readShader(exact.get(), body.size(), ShaderReadRules(), program, why)) continue;
    if (!program.comments.empty()) continue;  // comments are listed by their length only
    // A def of a NaN or an infinity is a body's bits, not a number the
    // assembler takes.
    if (text.find("nan") != std::string::npos || text.find("inf") != std::string::npos) continue;
    ++readBack;
    std::vector<uint32_t> again;
    std::string errors;
    ASSERT_TRUE(assembleShader(text.data(), text.size(), nullptr, nullptr, again, errors))
        << text << errors;
    ASSERT_EQ(text, disassembleShaderTokens(again.data(), again.size()));
  }
  // Only worth its time when many damaged bodies are still bodies.
  EXPECT_GT(readBack, 300);
}
