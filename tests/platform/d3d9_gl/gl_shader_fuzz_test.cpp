// The translator against outside input: mutated bodies that pass the token
// reader and random decoded programs either are refused with a reason or
// give GLSL that compiles (constant indices stay inside their arrays, every
// name is declared), never a crash; and translating is deterministic.
#include <random>
#include <set>

#include "tests/platform/d3d9_gl/gl_shader_fixture.h"

namespace gl_shader_fuzz_tests {

using namespace shader_body;

std::vector<std::vector<uint32_t>> seeds() {
  std::vector<std::vector<uint32_t>> bodies;
  Body skin(kVs20);
  skin.dclInput(0, 0).dclInput(1, 2).def(4, 3, 1, 0.5f, 0);
  skin.op(Mul, {dst(R, 0, "x"), src(V, 1, "x"), src(C, 4, "x")})
      .op(Mova, {dst(A, 0, "x"), src(R, 0, "x")});
  skin.ops(Dp4, {{dst(RastOut, 0, "x")}, {src(V, 0)}, rel(10)});
  skin.ops(M4x3, {{dst(TexCrdOut, 1)}, {src(V, 0)}, rel(11)});
  skin.op(Lit, {dst(R, 1), src(C, 2)}).op(Mov, {dst(AttrOut, 0), src(R, 1)});
  skin.op(Mov, {dst(RastOut, 1, "x"), src(C, 3, "w", Neg)});
  bodies.push_back(skin.end());

  Body flow(kVs20);
  flow.defi(0, 3, 1, 1, 0).defb(2, true);
  flow.op(Mov, {dst(R, 0), src(C, 0)}).op(Loop, {src(AL, 0), src(I, 0)});
  flow.ops(Add, {{dst(R, 0)}, {src(R, 0)}, rel(5, "x", AL)});
  flow.op(If, {src(B, 2)}).op(Rcp, {dst(R, 1, "x"), src(R, 0, "y")}).op(Else, {}).op(EndIf, {});
  flow.op(EndLoop, {}).op(Rep, {src(I, 1)}).op(Call, {src(L, 0)}).op(EndRep, {});
  flow.op(Mov, {dst(RastOut, 0), src(R, 0)}).op(Ret, {});
  flow.op(Label, {src(L, 0)})
      .op(SinCos, {dst(R, 2, "xy"), src(R, 0, "x"), src(C, 1), src(C, 2)})
      .op(Ret, {});
  bodies.push_back(flow.end());

  Body texturing(kPs20);
  texturing.dclPixelInput(T, 0).dclPixelInput(V, 0).dclSampler(0, 2).dclSampler(1, 3).def(0, 0, 1,
                                                                                          0.5f, 2);
  texturing.op(Tex, {dst(R, 0), src(T, 0), src(S, 0)})
      .op(Tex, {dst(R, 1), src(R, 0), src(S, 1)}, 1);
  texturing.op(Cmp, {dst(R, 2), src(R, 0, "xyzw", Neg), src(V, 0), src(C, 0)});
  texturing.op(Dp2Add, {dst(R, 3, "x"), src(R, 1), src(R, 2), src(C, 0, "y")});
  texturing.op(TexKill, {dst(T, 0)}).op(Mov, {dst(ColorOut, 0, "xyzw", kSat), src(R, 2)});
  texturing.op(Mov, {dst(DepthOut, 0, "x"), src(R, 3, "x")});
  bodies.push_back(texturing.end());
  return bodies;
}

class GlShaderFuzzTest : public GlShaderTest {
 protected:
  // A translation that succeeds must compile; each distinct source once.
  void check(const platform::ShaderProgram& program) {
    platform::gl::TranslatedShader shader;
    std::string why;
    if (!platform::gl::translateShader(program, shader, why)) {
      EXPECT_FALSE(why.empty());
      EXPECT_TRUE(shader.source.empty());
      return;
    }
    platform::gl::TranslatedShader again;
    std::string whyAgain;
    ASSERT_TRUE(platform::gl::translateShader(program, again, whyAgain));
    EXPECT_EQ(again.source, shader.source) << "translation is deterministic";
    if (compiled.size() >= kMostCompiles || !compiled.insert(shader.source).second) return;
    std::string log;
    EXPECT_TRUE(harness.compiles(shader, log)) << log;
  }

  static constexpr size_t kMostCompiles = 150;
  std::set<std::string> compiled;
};

TEST_F(GlShaderFuzzTest, MutatedBodiesThatPassTheReaderTranslateToGlslThatCompiles) {
  std::mt19937 random(20261225);
  const auto bodies = seeds();
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint32_t> tokens = bodies[random() % bodies.size()];
    const int mutations = 1 + int(random() % 3);
    for (int m = 0; m < mutations && tokens.size() > 2; ++m) {
      const size_t at = 1 + random() % (tokens.size() - 1);
      switch (random() % 5) {
        case 0:
          tokens[at] ^= 1u << (random() % 32);
          break;
        case 1:
          tokens[at] = uint32_t(random());
          break;
        case 2:
          tokens[at] = (tokens[at] & 0xFFFF0000u) | (random() % 100);
          break;  // another opcode
        case 3:
          tokens.resize(at);
          break;
        default:
          tokens.insert(tokens.begin() + long(at), tokens[random() % tokens.size()]);
          break;
      }
    }
    platform::ShaderProgram program;
    std::string why;
    if (!platform::readShader(tokens.data(), tokens.size(), platform::ShaderReadRules{}, program,
                              why))
      continue;
    ++accepted;
    check(program);
  }
  EXPECT_GT(accepted, 0);
}

// Register types a decoded program may name: mostly those an arithmetic
// instruction of the stage takes, sometimes any.
platform::ShaderRegister anyRegister(std::mt19937& random, bool pixel, bool destination) {
  static const uint8_t kVertexSources[] = {0, 0, 2, 2, 1, 15};
  static const uint8_t kPixelSources[] = {0, 0, 2, 3, 1};
  static const uint8_t kVertexDestinations[] = {0, 0, 3, 4, 5, 6};
  static const uint8_t kPixelDestinations[] = {0, 0, 8, 9};
  if (random() % 5 == 0) return platform::ShaderRegister(random() % 20);
  if (destination) {
    return platform::ShaderRegister(
        pixel ? kPixelDestinations[random() % sizeof kPixelDestinations]
              : kVertexDestinations[random() % sizeof kVertexDestinations]);
  }
  return platform::ShaderRegister(pixel ? kPixelSources[random() % sizeof kPixelSources]
                                        : kVertexSources[random() % sizeof kVertexSources]);
}

TEST_F(GlShaderFuzzTest, RandomDecodedProgramsAreRefusedOrCompile) {
  std::mt19937 random(105);
  static const uint16_t kOpcodes[] = {
      1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
      23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
      45, 46, 47, 48, 65, 66, 78, 79, 80, 81, 88, 90, 91, 92, 93, 95, 0,  64, 67, 96, 200};
  for (int round = 0; round < 4000; ++round) {
    platform::ShaderProgram program;
    program.version.pixel = random() % 2;
    program.version.major = random() % 16 ? 2 : uint8_t(random() % 4);
    const int count = 1 + int(random() % 6);
    for (int i = 0; i < count; ++i) {
      platform::ShaderInstruction in;
      in.opcode = kOpcodes[random() % (sizeof kOpcodes / sizeof kOpcodes[0])];
      in.control = uint8_t(random() % 8);
      in.predicated = random() % 100 == 0;
      in.offset = size_t(i);
      in.hasDestination = random() % 16 != 0;
      in.destination.type = anyRegister(random, program.version.pixel, true);
      in.destination.index = uint16_t(random() % 6 ? random() % 4 : random() % 2100);
      in.destination.writeMask = uint8_t(random() % 16);
      in.destination.saturate = random() % 4 == 0;
      in.destination.shift = int8_t(random() % 10 ? 0 : int(random() % 16) - 8);
      in.sourceCount = uint8_t(1 + random() % 4);
      for (auto& s : in.sources) {
        s.type = anyRegister(random, program.version.pixel, false);
        s.index = uint16_t(random() % 6 ? random() % 4 : random() % 2100);
        for (auto& c : s.swizzle) c = uint8_t(random() % 4);
        s.modifier = platform::ShaderSourceModifier(random() % 3 ? 0 : random() % 14);
        s.relative.present = random() % 8 == 0;
        s.relative.type =
            random() % 2 ? platform::ShaderRegister::Address : anyRegister(random, false, false);
        s.relative.component = uint8_t(random() % 4);
      }
      in.declaration.usage = uint8_t(random() % 14);
      in.declaration.usageIndex = uint8_t(random() % 16);
      in.declaration.samplerType = platform::ShaderSamplerType(random() % 6);
      for (auto& l : in.literal) l = uint32_t(random());
      program.instructions.push_back(in);
    }
    check(program);
  }
}

}  // namespace gl_shader_fuzz_tests
