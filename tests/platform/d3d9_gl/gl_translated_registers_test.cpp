// The registers of translated bodies run on llvmpipe: relative addressing
// over a bone palette and past the constant file, mova's rounding, def
// constants over the uniform ones, matrix instructions over consecutive
// registers, and the inputs and outputs of both stages.
#include <cmath>

#include "tests/platform/d3d9_gl/gl_shader_fixture.h"

namespace gl_shader_registers_tests {

// Each test fills the registers, assembles a small body, runs it through the fixture's vertex or
// pixel and compares the outputs with values worked out on the CPU. Most constants hold values
// derived from their own index, so an output tells which register was read and a wrong address
// shows up as a wrong number. Where a result is exact the tolerance is 0; sums of products get
// 1e-6.
constexpr int kBones = 78;
// The palette takes three registers a bone, c10 to c243 (10 + 3 * 78 = 244), which fits in the 256
// constants.
constexpr int kPaletteBase = 10;

// Row `k` of bone `b`: distinct values in every component.
Vec4 boneRow(int b, int k) {
  // Row 1 of bone 2 is {2.5, -2, 3, 0.5}. A wrong row shows in x and z, a wrong bone in x, y and
  // w.
  return {float(b) + 0.5f * float(k), -float(b), float(2 * k + 1), 0.25f * float(b)};
}

float dot4(const Vec4& a, const Vec4& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Skinning by one bone: the blend index times three addresses its rows.
const char* kPaletteBody = R"(vs_2_0
dcl_position v0
dcl_blendindices v1
mul r0.x, v1.x, c0.x
mova a0.x, r0.x
dp4 r1.x, v0, c[a0.x + 10]
dp4 r1.y, v0, c[a0.x + 11]
dp4 r1.z, v0, c[a0.x + 12]
mov r1.w, c0.y
mov oPos, r1
mov oT0, r1
)";

TEST_F(GlShaderTest, RelativeAddressingReadsEachBoneOfA78BonePalette) {
  shader_harness::Registers regs;
  regs.floats.assign(kPaletteBase + 3 * kBones, Vec4{0, 0, 0, 0});
  // c0.x is the number of rows a bone, by which the body multiplies the blend index; c0.y is the 1
  // it writes to w.
  regs.floats[0] = {3, 1, 0, 0};
  for (int bone = 0; bone < kBones; ++bone) {
    for (int k = 0; k < 3; ++k) regs.floats[kPaletteBase + 3 * bone + k] = boneRow(bone, k);
  }
  const Vec4 position = {1, 2, 3, 1};
  const auto tokens = assemble(kPaletteBody);
  // The first two, a middle one and the last two bones. Bone 77 gives a0.x = 231, and its third
  // row, c[231 + 12], is c243, the last register filled.
  for (int bone : {0, 1, 40, 76, 77}) {
    regs.attributes = {position, {float(bone), 0, 0, 0}};
    const auto result = vertex(tokens, regs);
    // For bone 1 this is {2.25, 8.75, 15.25, 1}; its x is 1*1 + 2*-1 + 3*1 + 1*0.25.
    const Vec4 expected = {dot4(position, boneRow(bone, 0)), dot4(position, boneRow(bone, 1)),
                           dot4(position, boneRow(bone, 2)), 1};
    EXPECT_TRUE(near4(result.tex[0], expected, 1e-6f)) << "bone " << bone;
  }
}

struct RelativeCase {
  float address;  // moved into a0.x
  int offset;     // c[a0.x + offset]
  Vec4 expected;  // constant k holds (k, k, k, k); past the file: 0
};

TEST_F(GlShaderTest, RelativeReadsRoundTheAddressAndReadZeroPastTheFile) {
  // Rounding goes to the nearest integer: -1.6 becomes -2 and reads c18, where truncation would
  // give -1 and c19. 10 + 245 reaches c255, the last register, and 11 + 245 is one past it; -6 + 5
  // is one before c0. The last case lands on c0 itself, which holds the address and not (0, 0, 0,
  // 0).
  const RelativeCase cases[] = {
      {1.4f, 20, {21, 21, 21, 21}},    {1.6f, 20, {22, 22, 22, 22}}, {-1.4f, 20, {19, 19, 19, 19}},
      {-1.6f, 20, {18, 18, 18, 18}},   {0.4f, 20, {20, 20, 20, 20}}, {-0.4f, 20, {20, 20, 20, 20}},
      {10, 245, {255, 255, 255, 255}}, {11, 245, {0, 0, 0, 0}},      {200, 250, {0, 0, 0, 0}},
      {-20, 5, {0, 0, 0, 0}},          {-6, 5, {0, 0, 0, 0}},        {-5, 5, {-5, 0, 0, 0}},
  };
  shader_harness::Registers regs;
  for (int k = 0; k < 256; ++k) regs.floats.push_back({float(k), float(k), float(k), float(k)});
  for (const RelativeCase& k : cases) {
    regs.floats[0] = {k.address, 0, 0, 0};
    // The offset is part of the instruction, so each case needs its own text; the address is only
    // a constant.
    const std::string text =
        "vs_2_0\nmova a0.x, c0.x\nmov oT0, c[a0.x + " + std::to_string(k.offset) + "]\n";
    const auto result = vertex(text, regs);
    EXPECT_TRUE(near4(result.tex[0], k.expected, 0))
        << "a0.x from " << k.address << " + " << k.offset;
  }
}

TEST_F(GlShaderTest, EachAddressComponentAddressesOnItsOwn) {
  shader_harness::Registers regs;
  for (int k = 0; k < 64; ++k) regs.floats.push_back({float(k), float(-k), 0, 1});
  // Four different addresses, so the reads land on c13, c15, c17 and c19 and a mixed-up component
  // changes the result.
  regs.floats[0] = {3, 5, 7, 9};
  const auto result = vertex(R"(vs_2_0
mova a0, c0
mov oT0, c[a0.x + 10]
mov oT1, c[a0.y + 10]
mov oT2, c[a0.z + 10].yxzw
mov oT3, -c[a0.w + 10]
)",
                             regs);
  EXPECT_TRUE(near4(result.tex[0], {13, -13, 0, 1}, 0));
  EXPECT_TRUE(near4(result.tex[1], {15, -15, 0, 1}, 0));
  EXPECT_TRUE(near4(result.tex[2], {-17, 17, 0, 1}, 0));
  EXPECT_TRUE(near4(result.tex[3], {-19, 19, 0, -1}, 0));
}

TEST_F(GlShaderTest, DefinedConstantsOverrideTheSetOnesAlsoThroughRelativeAddressing) {
  shader_harness::Registers regs;
  for (int k = 0; k < 16; ++k) regs.floats.push_back({9, 9, 9, 9});
  // a0.x becomes 5, so the two relative reads below land on c5 and c6, both defined in the body.
  regs.floats[0] = {5, 0, 0, 0};
  const auto result = vertex(R"(vs_2_0
def c5, 1, 2, 3, 4
def c6, -0.0, 0.1, 1e30, -2.5
mova a0.x, c0.x
mov oT0, c5
mov oT1, c[a0.x + 0]
mov oT2, c[a0.x + 1]
mov oT3, c7
)",
                             regs);
  EXPECT_TRUE(near4(result.tex[0], {1, 2, 3, 4}, 0));
  EXPECT_TRUE(near4(result.tex[1], {1, 2, 3, 4}, 0));
  EXPECT_TRUE(near4(result.tex[2], {-0.0f, 0.1f, 1e30f, -2.5f}, 0));
  // -0 compares equal to 0, so the comparison above cannot tell them apart; the sign bit can.
  EXPECT_TRUE(std::signbit(result.tex[2][0])) << "a defined -0 keeps its sign";
  EXPECT_TRUE(near4(result.tex[3], {9, 9, 9, 9}, 0))
      << "a register without def reads the set value";

  // The same set constants serve the pixel stage: c2 comes from its def, c3 from the 9s.
  const auto px = pixel("ps_2_0\ndef c2, 0.25, 0.5, 0.75, 1\nmov oC0, c2\nmov oC1, c3\n", regs);
  EXPECT_TRUE(near4(px.color[0], {0.25f, 0.5f, 0.75f, 1}, 0));
  EXPECT_TRUE(near4(px.color[1], {9, 9, 9, 9}, 0));
}

struct MatrixCase {
  const char* name;
  int columns, rows;
};

TEST_F(GlShaderTest, MatrixInstructionsTakeTheirRowsFromConsecutiveRegisters) {
  const MatrixCase cases[] = {
      {"m4x4", 4, 4}, {"m4x3", 4, 3}, {"m3x4", 3, 4}, {"m3x3", 3, 3}, {"m3x2", 3, 2}};
  shader_harness::Registers regs;
  // The 7s do two jobs: c7 presets r0, so components the instruction leaves alone can be
  // recognised, and c0.w is the address for the relative form.
  regs.floats.assign(16, Vec4{7, 7, 7, 7});
  for (int k = 0; k < 4; ++k) {
    regs.floats[10 + k] = {float(k + 1), float(k) - 2, 0.5f * float(k), float(3 - k)};
  }
  const Vec4 v = {1, 2, 3, 4};
  regs.attributes = {v};
  for (const MatrixCase& k : cases) {
    for (bool relative : {false, true}) {
      // a0.x is 7 (c0.w), so c[a0.x + 3] is c10.
      const std::string text = std::string("vs_2_0\ndcl_position v0\nmov r0, c7\n") +
                               (relative ? "mova a0.x, c0.w\n" : "") + k.name + " r0, v0, " +
                               (relative ? "c[a0.x + 3]" : "c10") + "\nmov oT0, r0\n";
      // Components beyond the instruction's rows keep the 7. The first row is {1, -2, 0, 3}, so x
      // is 9 with four columns and -3 with three, which leave out v.w; m3x2 ends as {-3, 1.5, 7,
      // 7}.
      Vec4 expected = {7, 7, 7, 7};
      for (int r = 0; r < k.rows; ++r) {
        const Vec4& row = regs.floats[10 + r];
        float sum = 0;
        for (int c = 0; c < k.columns; ++c) sum += v[c] * row[c];
        expected[r] = sum;
      }
      const auto result = vertex(text, regs);
      EXPECT_TRUE(near4(result.tex[0], expected, 1e-6f)) << text;
    }
  }
}

TEST_F(GlShaderTest, VertexInputsAreTheDeclaredAttributesAndOutputsTheContractsVaryings) {
  shader_harness::Registers regs;
  regs.attributes.assign(6, Vec4{0, 0, 0, 1});
  regs.attributes[0] = {1, 2, 3, 4};
  regs.attributes[3] = {0.25f, 0.5f, 8, 0};
  regs.attributes[5] = {2, -1, 0.5f, 1};
  const auto result = vertex(std::string(shader_inout::kVertexInOut), regs);
  EXPECT_TRUE(near4(result.pos, {1, 2, 3, 4}, 0));
  EXPECT_EQ(result.fog, 0.5f);
  EXPECT_EQ(result.pointSize, 8.0f);
  // Attribute 5 holds 2 and -1, which arrive here as 1 and 0, while the 2 expected in tex[7] is
  // not clamped.
  EXPECT_TRUE(near4(result.diffuse, {1, 0, 0.5f, 1}, 0)) << "vertex colours are clamped to 0..1";
  EXPECT_TRUE(near4(result.specular, {0.25f, 0.5f, kAny, kAny}, 0));
  EXPECT_TRUE(near4(result.tex[7], {2, kAny, 0.5f, kAny}, 0));
}

TEST_F(GlShaderTest, PixelInputsAndOutputsAreTheContractsVaryingsAndGlobals) {
  shader_harness::Registers regs;
  regs.floats.assign(5, Vec4{0, 0, 0, 0});
  regs.floats[4] = {1, 1, 0, 0.75f};
  shader_harness::PixelInputs in;
  in.diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
  in.specular = {0.5f, 0.6f, 0.7f, 0.8f};
  // Values outside 0 to 1 are expected back unchanged in color[2], so the outputs must not be
  // clamped on the way.
  in.tex[0] = {-3, 4, 5, 6};
  in.tex[7] = {0.5f, 0.25f, 0, 0};
  const auto result = pixel(std::string(shader_inout::kPixelInOut), regs, in);
  EXPECT_TRUE(near4(result.color[0], in.diffuse, 0));
  EXPECT_TRUE(near4(result.color[1], in.specular, 0));
  EXPECT_TRUE(near4(result.color[2], in.tex[0], 0));
  // These equal tex[7].xy plus the ones in c4.xy, and the depth below equals c4.w.
  EXPECT_TRUE(near4(result.color[3], {1.5f, 1.25f, kAny, kAny}, 0));
  EXPECT_EQ(result.depth, 0.75f);
}

}  // namespace gl_shader_registers_tests
