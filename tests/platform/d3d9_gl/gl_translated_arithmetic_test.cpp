// The arithmetic instructions of vs_2_0 and ps_2_0 run on llvmpipe, at the
// inputs where Direct3D 9's definitions differ from plain arithmetic; the
// expected values are worked out from those definitions.
#include <cctype>
#include <cfloat>
#include <cmath>

#include "tests/platform/d3d9_gl/gl_shader_fixture.h"

namespace gl_shader_translator_tests {

enum Stage { Both, VertexOnly, PixelOnly };

struct OpCase {
  const char* name;
  Stage stage;
  const char* instruction;  // writes r0, which starts as c7 = (7, 7, 7, 7)
  std::vector<Vec4> c;      // c0..
  Vec4 expected;            // r0 afterwards
  float tolerance;
};

const float kPi = 3.14159265358979f;
// D3DSINCOSCONST1 and D3DSINCOSCONST2 in c1 and c2.
const Vec4 kSinCos1 = {-1.5500992e-006f, -2.1701389e-005f, 0.0026041667f, 0.00026041668f};
const Vec4 kSinCos2 = {-0.020833334f, -0.12500000f, 1.0f, 0.50000000f};
const float kLitMost = float(std::pow(2.0, double(127.9961f)));

// clang-format off
const std::vector<OpCase> kCases = {
    {"add", Both, "add r0, c0, c1", {{1, 2, 3, 4}, {0.5f, -2, 10, -4}}, {1.5f, 0, 13, 0}, 0},
    {"sub", Both, "sub r0, c0, c1", {{1, 2, 3, 4}, {0.5f, -2, 10, -4}}, {0.5f, 4, -7, 8}, 0},
    {"mul", Both, "mul r0, c0, c1", {{1, 2, 3, 4}, {0.5f, -2, 10, -4}}, {0.5f, -4, 30, -16}, 0},
    {"mad", Both, "mad r0, c0, c1, c2", {{1, 2, 3, 4}, {0.5f, -2, 10, -4}, {1, 1, 1, 1}},
     {1.5f, -3, 31, -15}, 0},
    // Full precision stands for partial: (1 + 2^-20)^2 keeps its 2^-19.
    {"mul_pp", PixelOnly, "mul_pp r0, c0, c0", {{1.00000095367431640625f, 1, 1, 1}},
     {1.0000019073486328125f, 1, 1, 1}, 0},
    {"rcp of 0", Both, "rcp r0, c0.x", {{0, 5, 5, 5}}, {kInf, kInf, kInf, kInf}, 0},
    {"rcp of -0", Both, "rcp r0, c0.y", {{5, -0.0f, 5, 5}}, {kInf, kInf, kInf, kInf}, 0},
    {"rcp of 1 exactly", Both, "rcp r0, c0.w", {{0, 0, 0, 1}}, {1, 1, 1, 1}, 0},
    {"rcp", Both, "rcp r0.xz, c0.z", {{0, 0, -4, 0}}, {-0.25f, 7, -0.25f, 7}, 1e-6f},
    {"rsq of a negative uses its size", Both, "rsq r0, c0.z", {{0, 0, -4, 0}},
     {0.5f, 0.5f, 0.5f, 0.5f}, 1e-6f},
    {"rsq of 0", Both, "rsq r0, c0.x", {{0, 1, 1, 1}}, {kInf, kInf, kInf, kInf}, 0},
    {"rsq of 1 exactly", Both, "rsq r0, c0.y", {{0, 1, 1, 1}}, {1, 1, 1, 1}, 0},
    {"exp", Both, "exp r0, c0.y", {{0, 3, 0, 0}}, {8, 8, 8, 8}, 1e-6f},
    {"expp gives 2^x everywhere", VertexOnly, "expp r0, c0.x", {{-1, 0, 0, 0}},
     {0.5f, 0.5f, 0.5f, 0.5f}, 1e-3f},
    {"log of 0", Both, "log r0, c0.x", {{0, 0, 0, 0}}, {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}, 0},
    {"log of -0", Both, "log r0, c0.x", {{-0.0f, 0, 0, 0}}, {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}, 0},
    {"log of a negative uses its size", Both, "log r0, c0.w", {{0, 0, 0, -8}}, {3, 3, 3, 3}, 1e-6f},
    {"logp", VertexOnly, "logp r0, c0.x", {{0.25f, 0, 0, 0}}, {-2, -2, -2, -2}, 1e-3f},
    {"logp of 0", VertexOnly, "logp r0, c0.x", {{0, 0, 0, 0}},
     {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}, 0},
    {"pow of a negative base", Both, "pow r0, c0.x, c0.y", {{-2, 3, 0, 0}}, {8, 8, 8, 8}, 1e-5f},
    {"pow of a negative base to a fraction", Both, "pow r0, c0.x, c0.y", {{-4, 0.5f, 0, 0}},
     {2, 2, 2, 2}, 1e-5f},
    {"pow of 0 to 0", Both, "pow r0, c0.x, c0.y", {{0, 0, 0, 0}}, {1, 1, 1, 1}, 0},
    {"pow of 0 to 2", Both, "pow r0, c0.x, c0.y", {{0, 2, 0, 0}}, {0, 0, 0, 0}, 0},
    {"pow of 0 to -1", Both, "pow r0, c0.x, c0.y", {{0, -1, 0, 0}}, {kInf, kInf, kInf, kInf}, 0},
    {"lit", VertexOnly, "lit r0, c0", {{0.5f, 0.25f, 9, 2}}, {1, 0.5f, 0.0625f, 1}, 1e-5f},
    {"lit facing away", VertexOnly, "lit r0, c0", {{-1, 0.5f, 9, 2}}, {1, 0, 0, 1}, 0},
    {"lit without highlight", VertexOnly, "lit r0, c0", {{0.5f, -0.5f, 9, 2}}, {1, 0.5f, 0, 1}, 0},
    {"lit power 0", VertexOnly, "lit r0, c0", {{0.5f, 0.3f, 9, 0}}, {1, 0.5f, 1, 1}, 1e-6f},
    // The power is clamped to 127.9961: 2^127.9961 is finite where 2^200 is not.
    {"lit clamps the power", VertexOnly, "lit r0, c0", {{1, 2, 0, 200}}, {1, 1, kLitMost, 1}, 1e-3f},
    {"lit clamps a negative power", VertexOnly, "lit r0, c0", {{1, 0.5f, 0, -200}},
     {1, 1, kLitMost, 1}, 1e-3f},
    {"dst", VertexOnly, "dst r0, c0, c1", {{9, 2, 3, 9}, {9, 5, 9, 7}}, {1, 10, 3, 7}, 0},
    {"sincos", Both, "sincos r0.xy, c0.x, c1, c2", {{kPi / 3, 0, 0, 0}, kSinCos1, kSinCos2},
     {0.5f, 0.8660254f, kAny, 7}, 1e-5f},
    {"sincos x only", Both, "sincos r0.x, c0.x, c1, c2", {{kPi / 3, 0, 0, 0}, kSinCos1, kSinCos2},
     {0.5f, kAny, kAny, 7}, 1e-5f},
    {"sincos y only", Both, "sincos r0.y, c0.y, c1, c2", {{0, -kPi / 6, 0, 0}, kSinCos1, kSinCos2},
     {kAny, -0.5f, kAny, 7}, 1e-5f},
    {"min", Both, "min r0, c0, c1", {{1, -2, 3, -4}, {0, 0, 5, -5}}, {0, -2, 3, -5}, 0},
    {"max", Both, "max r0, c0, c1", {{1, -2, 3, -4}, {0, 0, 5, -5}}, {1, 0, 5, -4}, 0},
    {"slt", VertexOnly, "slt r0, c0, c1", {{1, 2, -0.0f, 3}, {2, 2, 0, 1}}, {1, 0, 0, 0}, 0},
    {"sge", VertexOnly, "sge r0, c0, c1", {{1, 2, -0.0f, 3}, {2, 2, 0, 1}}, {0, 1, 1, 1}, 0},
    {"frc of negatives", Both, "frc r0, c0", {{-0.25f, 1.75f, -2, 3.5f}}, {0.75f, 0.75f, 0, 0.5f}, 0},
    {"abs", Both, "abs r0, c0", {{-1, 2, -0.0f, -3.5f}}, {1, 2, 0, 3.5f}, 0},
    {"nrm", Both, "nrm r0, c0", {{3, 0, 4, 10}}, {0.6f, 0, 0.8f, 2}, 1e-6f},
    {"nrm of a zero vector", Both, "nrm r0, c0", {{0, 0, 0, 0}}, {0, 0, 0, 0}, 0},
    // The factor of a zero vector is FLT_MAX, which w takes.
    {"nrm of a zero vector scales w", Both, "nrm r0, c0", {{0, 0, 0, 0.5f}},
     {0, 0, 0, 0.5f * FLT_MAX}, 1e-6f},
    {"crs", Both, "crs r0.xyz, c0, c1", {{1, 2, 3, 9}, {4, 5, 6, 9}}, {-3, 6, -3, 7}, 0},
    {"sgn", VertexOnly, "sgn r0, c0, r1, r2", {{-3, 0, 2, -0.0f}}, {-1, 0, 1, 0}, 0},
    {"lrp", Both, "lrp r0, c0, c1, c2", {{0.25f, 0, 1, 0.5f}, {4, 4, 4, 4}, {0, 8, 2, -4}},
     {1, 8, 4, 0}, 0},
    {"dp3", Both, "dp3 r0, c0, c1", {{1, 2, 3, 4}, {5, 6, 7, 8}}, {38, 38, 38, 38}, 0},
    {"dp4", Both, "dp4 r0, c0, c1", {{1, 2, 3, 4}, {5, 6, 7, 8}}, {70, 70, 70, 70}, 0},
    {"cmp at 0 and -0", PixelOnly, "cmp r0, c0, c1, c2", {{0, -0.0f, -1, 1}, {1, 1, 1, 1}, {2, 2, 2, 2}},
     {1, 1, 2, 1}, 0},
    {"dp2add", PixelOnly, "dp2add r0, c0, c1, c2.z", {{1, 2, 9, 9}, {3, 4, 9, 9}, {0, 0, 5, 0}},
     {16, 16, 16, 16}, 0},
    {"swizzle reversed", Both, "mov r0, c0.wzyx", {{1, 2, 3, 4}}, {4, 3, 2, 1}, 0},
    {"swizzle replicated", Both, "mov r0, c0.y", {{1, 2, 3, 4}}, {2, 2, 2, 2}, 0},
    {"swizzle mixed", VertexOnly, "mov r0, c0.xxyz", {{1, 2, 3, 4}}, {1, 1, 2, 3}, 0},
    {"swizzle padded", VertexOnly, "mov r0, c0.zx", {{1, 2, 3, 4}}, {3, 1, 1, 1}, 0},
    {"write mask", Both, "mov r0.yw, c0", {{1, 2, 3, 4}}, {7, 2, 7, 4}, 0},
    {"write mask with swizzle", Both, "mov r0.xz, c0.wzyx", {{1, 2, 3, 4}}, {4, 7, 2, 7}, 0},
    {"negate", Both, "add r0, -c0, c1", {{1, -2, 3, 0}, {0, 0, 0, 0}}, {-1, 2, -3, 0}, 0},
    {"negate with swizzle", Both, "mul r0, -c0.x, c1", {{2, 0, 0, 0}, {1, 2, 3, 4}},
     {-2, -4, -6, -8}, 0},
    {"saturate", PixelOnly, "mov_sat r0, c0", {{-1, 0.5f, 2, 1}}, {0, 0.5f, 1, 1}, 0},
    {"saturate under a mask", PixelOnly, "add_sat r0.xw, c0, c1", {{-1, 0.5f, 2, 1}, {0, 0, 0, 5}},
     {0, 7, 7, 1}, 0},
};
// clang-format on

void PrintTo(const OpCase& k, std::ostream* os) { *os << k.name; }

std::string body(const OpCase& k, bool pixelShader) {
  std::string text = pixelShader ? "ps_2_0\n" : "vs_2_0\n";
  text += "mov r0, c7\nmov r1, c7\nmov r2, c7\n";
  text += k.instruction;
  text += pixelShader ? "\nmov oC0, r0\n" : "\nmov oPos, c7\nmov oT0, r0\n";
  return text;
}

shader_harness::Registers constants(const OpCase& k) {
  shader_harness::Registers regs;
  regs.floats.assign(8, Vec4{0, 0, 0, 0});
  for (size_t i = 0; i < k.c.size(); ++i) regs.floats[i] = k.c[i];
  regs.floats[7] = {7, 7, 7, 7};
  return regs;
}

std::vector<OpCase> casesOf(Stage excluded) {
  std::vector<OpCase> cases;
  for (const OpCase& k : kCases) {
    if (k.stage != excluded) cases.push_back(k);
  }
  return cases;
}

std::string caseName(const ::testing::TestParamInfo<OpCase>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) {
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return name;
}

class GlShaderVertexArithmeticTest : public GlShaderTest,
                                     public ::testing::WithParamInterface<OpCase> {};
class GlShaderPixelArithmeticTest : public GlShaderTest,
                                    public ::testing::WithParamInterface<OpCase> {};

TEST_P(GlShaderVertexArithmeticTest, GivesTheDefinedValue) {
  const OpCase& k = GetParam();
  const auto result = vertex(body(k, false), constants(k));
  EXPECT_TRUE(near4(result.tex[0], k.expected, k.tolerance)) << k.instruction;
}

TEST_P(GlShaderPixelArithmeticTest, GivesTheDefinedValue) {
  const OpCase& k = GetParam();
  const auto result = pixel(body(k, true), constants(k));
  EXPECT_TRUE(near4(result.color[0], k.expected, k.tolerance)) << k.instruction;
}

INSTANTIATE_TEST_SUITE_P(Instructions, GlShaderVertexArithmeticTest,
                         ::testing::ValuesIn(casesOf(PixelOnly)), caseName);
INSTANTIATE_TEST_SUITE_P(Instructions, GlShaderPixelArithmeticTest,
                         ::testing::ValuesIn(casesOf(VertexOnly)), caseName);

}  // namespace gl_shader_translator_tests
