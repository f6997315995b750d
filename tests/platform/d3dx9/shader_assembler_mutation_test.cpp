// A deterministic mutation loop over assembly text: damaged programs and
// preprocessor directives are assembled or refused with error lines, never
// crash or hang, and whatever assembles reads back through the token
// reader and disassembles to text that assembles to the same tokens.
// Meant to run under AddressSanitizer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/d3dx9/shader_assembler.h"
#include "platform/shaders/shader_disassembler.h"

using namespace platform;

namespace {

const char* const kSeeds[] = {
    "vs_2_0\n#define BONES c10\n#if defined(SKIN) && SKIN > 1\ndcl_blendindices v2\n#endif\n"
    "dcl_position v0\ndef c0, 1, 0.5, 0, -1\ndefi i0, 2, 0, 1, 0\ndefb b0, true\n"
    "mova a0.x, v0.x\nm4x4 oPos, v0, BONES[a0.x + 2]\nloop aL, i0\nadd r0, r0, c[aL + 3]\n"
    "endloop\nif b0\nmov oT0.xy, -r0.yz\nelse\nmov oD0, c0\nendif\ncall l0\nret\nlabel l0\n"
    "sincos r1.xy, r0.x, c1, c2\nret\n",
    "ps_2_0\n/* textures */ dcl t0.xy\ndcl_2d s0\ndcl_cube s1 ; cube\n"
    "#define MIX(a, b) lrp r2, c0.x, a, b\ntexld r0, t0, s0\ntexldp_pp r1, t0, s1\n"
    "MIX(r0, r1)\ncmp_sat r3, -r2, c1, r2.w\ndp2add r4.x, r3, c2, r3.y\ntexkill r4\n"
    "mov oC0, r3.yzxw // done\n",
};

const char kPieces[] = "#()[]+-*/;,._\\\n 0123456789xyzwrcvtsoaLb";

}  // namespace

TEST(ShaderAssemblerMutation, DamagedSourceIsAssembledOrRefusedNeverCrashes) {
  std::mt19937 random(1225u);
  auto next = [&random](uint32_t bound) { return uint32_t(random() % bound); };
  int assembled = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = kSeeds[round % 2];
    for (int edits = 1 + int(next(2)); edits > 0; --edits) {
      const size_t at = next(uint32_t(text.size() + 1));
      switch (next(4)) {
        case 0:
          text.insert(at, 1, kPieces[next(sizeof kPieces - 1)]);
          break;
        case 1:
          if (at < text.size()) text.erase(at, 1 + next(6));
          break;
        case 2:
          if (at < text.size()) text[at] = char(next(256));
          break;
        default:
          text.insert(at, text.substr(next(uint32_t(text.size())), next(24)));
          break;
      }
    }
    std::vector<uint32_t> tokens;
    std::string errors;
    if (!assembleShader(text.data(), text.size(), nullptr, nullptr, tokens, errors)) {
      ASSERT_FALSE(errors.empty());
      ASSERT_NE(std::string::npos, errors.find("error: ")) << errors;
      continue;
    }
    ++assembled;
    DecodedShader program;
    std::string why;
    ASSERT_TRUE(readShader(tokens.data(), tokens.size(), ShaderReadRules(), program, why)) << why;
    const std::string again = disassembleShaderTokens(tokens.data(), tokens.size());
    std::vector<uint32_t> back;
    ASSERT_TRUE(assembleShader(again.data(), again.size(), nullptr, nullptr, back, errors))
        << again << errors;
    ASSERT_EQ(tokens, back) << text;
  }
  // The loop is only worth its time when many damaged programs still assemble.
  EXPECT_GT(assembled, 200);
}

// Programs made of the language's own words in random order: the parser
// meets every kind of statement with every kind of operand, well formed or
// not, and either assembles it (and the body reads back) or names the line.
TEST(ShaderAssemblerMutation, RandomStatementsAreAssembledOrRefusedWithTheirLine) {
  static const char* const kWords[] = {
      "mov", "add", "mad", "dp3", "dp4", "m4x4", "m3x3", "texld", "texldp", "texkill", "sincos",
      "lit", "cmp", "dcl", "dcl_2d", "dcl_cube", "dcl_volume", "dcl_position", "dcl_texcoord3",
      "def", "defi", "defb", "mova", "loop", "endloop", "rep", "endrep", "if", "else", "endif",
      "call", "callnz", "label", "ret", "_sat", "_pp", "r0", "r11", "r12", "c0", "c255", "c[a0.x",
      "+ 3]", "v0", "v15", "t0", "s0", "s15", "oC0", "oC4", "oPos", "oT7", "oD1", "oFog", "oPts",
      "a0.x", "aL", "i0", "b0", "l0", ".x", ".xyzw", ".wzyx", ".xz", "-", ",", "1.5", "-2",
      "1e40", "0x10", "true", "#define", "#if", "#ifdef", "#else", "#endif", "#include", "(", ")",
      "\\", "//", "/*", "*/", ";", "\n", "\n", "\n"};
  std::mt19937 random(20261227u);
  int assembled = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = round % 2 ? "ps_2_0\n" : "vs_2_0\n";
    const int words = 1 + int(random() % 40);
    for (int w = 0; w < words; ++w) {
      text += kWords[random() % (sizeof kWords / sizeof kWords[0])];
      text += random() % 3 ? " " : "";
    }
    std::vector<uint32_t> tokens;
    std::string errors;
    if (!assembleShader(text.data(), text.size(), nullptr, nullptr, tokens, errors)) {
      ASSERT_NE(std::string::npos, errors.find("): error: ")) << text << "\n" << errors;
      continue;
    }
    ++assembled;
    DecodedShader program;
    std::string why;
    ASSERT_TRUE(readShader(tokens.data(), tokens.size(), ShaderReadRules(), program, why))
        << text << "\n" << why;
  }
  // Only worth its time when a good share of them are programs.
  EXPECT_GT(assembled, 100);
}
