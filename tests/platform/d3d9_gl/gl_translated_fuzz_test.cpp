// The translator against outside input: mutated bodies that pass the token
// reader translate to GLSL that compiles, and random decoded programs
// either are refused with a reason or do (constant indices stay inside
// their arrays, every name is declared), never a crash; and translating is
// deterministic.
#include <random>
#include <set>

#include "tests/platform/d3d9_gl/gl_shader_fixture.h"

namespace gl_shader_fuzz_tests {

using namespace shader_body;

// Both tests build shader programs from a seeded random generator and funnel them into check,
// which translates each program twice and compiles what comes out. The first test damages the
// tokens of these seeds and passes on only what readShader accepts, so there a refusal by the
// translator is a failure. The second skips the reader and fills DecodedShader field by field, so
// the translator also meets combinations that no reader has vetted, and may refuse them. The
// generator seeds are constants, so a failing round comes back on the next run.
const char* kSeeds[] = {
    R"(vs_2_0
dcl_position v0
dcl_blendindices v1
def c4, 3, 1, 0.5, 0
mul r0.x, v1.x, c4.x
mova a0.x, r0.x
dp4 oPos.x, v0, c[a0.x + 10]
m4x3 oT1.xyz, v0, c[a0.x + 11]
lit r1, c2
mov oD0, r1
mov oFog, -c3.w
)",
    R"(vs_2_0
defi i0, 3, 1, 1, 0
defb b2, true
mov r0, c0
loop aL, i0
  add r0, r0, c[aL + 5]
  if b2
    rcp r1.x, r0.y
  else
    expp r1.y, r0.z
  endif
endloop
rep i1
  call l0
endrep
mov oPos, r0
ret
label l0
  sincos r2.xy, r0.x, c1, c2
  ret
)",
    R"(ps_2_0
dcl t0
dcl v0
dcl_2d s0
dcl_cube s1
def c0, 0, 1, 0.5, 2
texld r0, t0, s0
texldp r1, r0, s1
cmp r2, -r0, v0, c0
dp2add r3.x, r1, r2, c0.y
texkill t0
mov_sat r4, r2
mov oC0, r4
mov oDepth, r3.x
)",
};

// gtest builds a new fixture for each TEST_F, so the set of compiled sources and its limit start
// over in each test.
class GlShaderFuzzTest : public GlShaderTest {
 protected:
  // A translation that succeeds must compile; each distinct source once.
  // A body the reader took with its model checks must translate: the
  // device takes what the reader takes.
  void check(const platform::DecodedShader& program, bool readerTook = false) {
    platform::gl::TranslatedShader shader;
    std::string why;
    if (!platform::gl::translateShader(program, shader, why)) {
      // A refusal has to leave a reason and no source, so a half-written body cannot pass for a
      // result.
      EXPECT_FALSE(readerTook) << why;
      EXPECT_FALSE(why.empty());
      EXPECT_TRUE(shader.source.empty());
      return;
    }
    // The second translation writes into fresh objects, so nothing left over from the first can
    // make the sources agree.
    platform::gl::TranslatedShader again;
    std::string whyAgain;
    ASSERT_TRUE(platform::gl::translateShader(program, again, whyAgain));
    EXPECT_EQ(again.source, shader.source) << "translation is deterministic";
    // The size is tested first: once 150 sources are in, the set stops growing and later programs
    // are still translated and compared, but not compiled. A source already in the set is skipped
    // too.
    if (compiled.size() >= kMostCompiles || !compiled.insert(shader.source).second) return;
    std::string log;
    EXPECT_TRUE(harness.compiles(shader, log)) << log;
  }

  static constexpr size_t kMostCompiles = 150;
  std::set<std::string> compiled;
};

TEST_F(GlShaderFuzzTest, MutatedBodiesThatPassTheReaderTranslateToGlslThatCompiles) {
  std::mt19937 random(20261225);
  std::vector<std::vector<uint32_t>> bodies;
  for (const char* text : kSeeds) bodies.push_back(assemble(text));
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint32_t> tokens = bodies[random() % bodies.size()];
    const int mutations = 1 + int(random() % 3);
    // Truncation can leave the version token alone; the size test then ends the loop before the
    // modulo below divides by zero.
    for (int m = 0; m < mutations && tokens.size() > 2; ++m) {
      // Positions start at 1, so token 0, the version, stays and the body keeps its stage.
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
          // Drops the chosen token and the whole tail, the end token included.
          tokens.resize(at);
          break;
        default:
          // The copied token may be any of the body's, even the version token, now in the middle
          // of the code.
          tokens.insert(tokens.begin() + long(at), tokens[random() % tokens.size()]);
          break;
      }
    }
    platform::DecodedShader program;
    std::string why;
    if (!platform::readShader(tokens.data(), tokens.size(), platform::ShaderReadRules{}, program,
                              why))
      continue;
    ++accepted;
    check(program, true);
  }
  // Without this the test would pass with nothing checked if the reader refused all the bodies.
  EXPECT_GT(accepted, 0);
}

// Register types a decoded program may name: mostly those an arithmetic
// instruction of the stage takes, sometimes any.
platform::ShaderRegister anyRegister(std::mt19937& random, bool pixel, bool destination) {
  // Repeated entries are weights: 0 fills two of six places, so it is drawn a third of the time.
  // The entries are one byte each, so sizeof is also their number.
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
    platform::DecodedShader program;
    program.version.pixel = random() % 2;
    // One draw in sixteen takes a major version from 0 to 3, which may again be 2.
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
      // One index in six is drawn from 0 to 2099, far past the 256 vertex constants; the others
      // stay within 0 to 3, so that instructions often share registers.
      in.destination.index = uint16_t(random() % 6 ? random() % 4 : random() % 2100);
      in.destination.writeMask = uint8_t(random() % 16);
      in.destination.saturate = random() % 4 == 0;
      // The cast to int comes before the subtraction, so the range is -8 to 7 and does not wrap
      // around as unsigned.
      in.destination.shift = int8_t(random() % 10 ? 0 : int(random() % 16) - 8);
      in.sourceCount = uint8_t(1 + random() % 4);
      // Fills the whole array, whatever sourceCount says, so an operand read beyond the count is
      // random as well.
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
      // Any bit pattern can occur, including those that read as NaN or infinity when taken as
      // floats.
      for (auto& l : in.literal) l = uint32_t(random());
      program.instructions.push_back(in);
    }
    check(program);
  }
}

}  // namespace gl_shader_fuzz_tests
