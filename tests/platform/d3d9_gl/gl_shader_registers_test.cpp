// The registers of translated bodies: relative addressing over a bone
// palette and past the constant file, mova's rounding, def constants over
// the uniform ones, matrix instructions over consecutive registers, and the
// inputs and outputs of both stages with the metadata the device reads.
#include <cmath>

#include "tests/platform/d3d9_gl/gl_shader_fixture.h"

namespace gl_shader_registers_tests {

using namespace shader_body;

constexpr uint32_t kUsagePosition = 0, kUsageBlendIndices = 2, kUsageNormal = 3, kUsageTexCoord = 5;
constexpr int kBones = 78;
constexpr uint32_t kPaletteBase = 10;

// Row `k` of bone `b`: distinct values in every component.
Vec4 boneRow(int b, int k) {
  return {float(b) + 0.5f * float(k), -float(b), float(2 * k + 1), 0.25f * float(b)};
}

float dot4(const Vec4& a, const Vec4& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// A skinning body: the blend index times three addresses the bone's rows.
std::vector<uint32_t> paletteBody() {
  Body b(kVs20);
  b.dclInput(0, kUsagePosition).dclInput(1, kUsageBlendIndices);
  b.op(Mul, {dst(R, 0, "x"), src(V, 1, "x"), src(C, 0, "x")});
  b.op(Mova, {dst(A, 0, "x"), src(R, 0, "x")});
  for (uint32_t k = 0; k < 3; ++k) {
    const char* m = k == 0 ? "x" : k == 1 ? "y" : "z";
    b.ops(Dp4, {{dst(R, 1, m)}, {src(V, 0)}, rel(kPaletteBase + k)});
  }
  b.op(Mov, {dst(R, 1, "w"), src(C, 0, "y")});
  b.op(Mov, {dst(RastOut, 0), src(R, 1)}).op(Mov, {dst(TexCrdOut, 0), src(R, 1)});
  return b.end();
}

TEST_F(GlShaderTest, RelativeAddressingReadsEachBoneOfA78BonePalette) {
  shader_harness::Registers regs;
  regs.floats.assign(kPaletteBase + 3 * kBones, Vec4{0, 0, 0, 0});
  regs.floats[0] = {3, 1, 0, 0};
  for (int bone = 0; bone < kBones; ++bone) {
    for (int k = 0; k < 3; ++k) regs.floats[kPaletteBase + 3 * bone + k] = boneRow(bone, k);
  }
  const Vec4 position = {1, 2, 3, 1};
  for (int bone : {0, 1, 40, 76, 77}) {
    regs.attributes = {position, {float(bone), 0, 0, 0}};
    const auto result = vertex(paletteBody(), regs);
    const Vec4 expected = {dot4(position, boneRow(bone, 0)), dot4(position, boneRow(bone, 1)),
                           dot4(position, boneRow(bone, 2)), 1};
    EXPECT_TRUE(near4(result.tex[0], expected, 1e-6f)) << "bone " << bone;
  }
}

struct RelativeCase {
  float address;    // moved into a0.x
  uint32_t offset;  // c[a0.x + offset]
  Vec4 expected;    // constant k holds (k, k, k, k); past the file: 0
};

TEST_F(GlShaderTest, RelativeReadsRoundTheAddressAndReadZeroPastTheFile) {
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
    Body b(kVs20);
    b.op(Mova, {dst(A, 0, "x"), src(C, 0, "x")});
    b.ops(Mov, {{dst(TexCrdOut, 0)}, rel(k.offset)});
    const auto result = vertex(b.end(), regs);
    EXPECT_TRUE(near4(result.tex[0], k.expected, 0))
        << "a0.x from " << k.address << " + " << k.offset;
    regs.floats[0] = {0, 0, 0, 0};
  }
}

TEST_F(GlShaderTest, EachAddressComponentAddressesOnItsOwn) {
  shader_harness::Registers regs;
  for (int k = 0; k < 64; ++k) regs.floats.push_back({float(k), float(-k), 0, 1});
  regs.floats[0] = {3, 5, 7, 9};
  Body b(kVs20);
  b.op(Mova, {dst(A, 0), src(C, 0)});
  b.ops(Mov, {{dst(TexCrdOut, 0)}, rel(10, "x")});
  b.ops(Mov, {{dst(TexCrdOut, 1)}, rel(10, "y")});
  b.ops(Mov, {{dst(TexCrdOut, 2)}, rel(10, "z", A, "yxzw")});
  b.ops(Mov, {{dst(TexCrdOut, 3)}, rel(10, "w", A, "xyzw", Neg)});
  const auto result = vertex(b.end(), regs);
  EXPECT_TRUE(near4(result.tex[0], {13, -13, 0, 1}, 0));
  EXPECT_TRUE(near4(result.tex[1], {15, -15, 0, 1}, 0));
  EXPECT_TRUE(near4(result.tex[2], {-17, 17, 0, 1}, 0));
  EXPECT_TRUE(near4(result.tex[3], {-19, 19, 0, -1}, 0));
}

TEST_F(GlShaderTest, DefinedConstantsOverrideTheSetOnesAlsoThroughRelativeAddressing) {
  shader_harness::Registers regs;
  for (int k = 0; k < 16; ++k) regs.floats.push_back({9, 9, 9, 9});
  regs.floats[0] = {5, 0, 0, 0};
  Body b(kVs20);
  b.def(5, 1, 2, 3, 4).def(6, -0.0f, 0.1f, 1e30f, -2.5f);
  b.op(Mova, {dst(A, 0, "x"), src(C, 0, "x")});
  b.op(Mov, {dst(TexCrdOut, 0), src(C, 5)});
  b.ops(Mov, {{dst(TexCrdOut, 1)}, rel(0)});
  b.ops(Mov, {{dst(TexCrdOut, 2)}, rel(1)});
  b.op(Mov, {dst(TexCrdOut, 3), src(C, 7)});
  const auto result = vertex(b.end(), regs);
  EXPECT_TRUE(near4(result.tex[0], {1, 2, 3, 4}, 0));
  EXPECT_TRUE(near4(result.tex[1], {1, 2, 3, 4}, 0));
  EXPECT_TRUE(near4(result.tex[2], {-0.0f, 0.1f, 1e30f, -2.5f}, 0));
  EXPECT_TRUE(std::signbit(result.tex[2][0])) << "a defined -0 keeps its sign";
  EXPECT_TRUE(near4(result.tex[3], {9, 9, 9, 9}, 0))
      << "a register without def reads the set value";

  Body p(kPs20);
  p.def(2, 0.25f, 0.5f, 0.75f, 1)
      .op(Mov, {dst(ColorOut, 0), src(C, 2)})
      .op(Mov, {dst(ColorOut, 1), src(C, 3)});
  const auto px = pixel(p.end(), regs);
  EXPECT_TRUE(near4(px.color[0], {0.25f, 0.5f, 0.75f, 1}, 0));
  EXPECT_TRUE(near4(px.color[1], {9, 9, 9, 9}, 0));
}

struct MatrixCase {
  uint16_t opcode;
  int columns, rows;
};

TEST_F(GlShaderTest, MatrixInstructionsTakeTheirRowsFromConsecutiveRegisters) {
  const MatrixCase cases[] = {{M4x4, 4, 4}, {M4x3, 4, 3}, {M3x4, 3, 4}, {M3x3, 3, 3}, {M3x2, 3, 2}};
  shader_harness::Registers regs;
  regs.floats.assign(16, Vec4{7, 7, 7, 7});
  for (int k = 0; k < 4; ++k)
    regs.floats[10 + k] = {float(k + 1), float(k) - 2, 0.5f * float(k), float(3 - k)};
  const Vec4 v = {1, 2, 3, 4};
  regs.attributes = {v};
  for (const MatrixCase& k : cases) {
    for (bool relative : {false, true}) {
      Body b(kVs20);
      b.dclInput(0, kUsagePosition).op(Mov, {dst(R, 0), src(C, 7)});
      if (relative) {
        b.op(Mova, {dst(A, 0, "x"), src(C, 0, "w")});  // 7, so c[a0.x + 3] is c10
        b.ops(k.opcode, {{dst(R, 0)}, {src(V, 0)}, rel(3)});
      } else {
        b.op(k.opcode, {dst(R, 0), src(V, 0), src(C, 10)});
      }
      b.op(Mov, {dst(TexCrdOut, 0), src(R, 0)});
      Vec4 expected = {7, 7, 7, 7};
      for (int r = 0; r < k.rows; ++r) {
        const Vec4& row = regs.floats[10 + r];
        float sum = 0;
        for (int c = 0; c < k.columns; ++c) sum += v[c] * row[c];
        expected[r] = sum;
      }
      const auto result = vertex(b.end(), regs);
      EXPECT_TRUE(near4(result.tex[0], expected, 1e-6f))
          << "m" << k.columns << "x" << k.rows << (relative ? " relative" : "");
    }
  }
}

TEST_F(GlShaderTest, VertexInputsAreTheDeclaredAttributesAndOutputsTheContractsVaryings) {
  Body b(kVs20);
  b.dclInput(0, kUsagePosition).dclInput(3, kUsageNormal).dclInput(5, kUsageTexCoord, 1);
  b.op(Mov, {dst(RastOut, 0), src(V, 0)});
  b.op(Mov, {dst(RastOut, 1, "x"), src(V, 3, "y")});
  b.op(Mov, {dst(RastOut, 2, "x"), src(V, 3, "z")});
  b.op(Mov, {dst(AttrOut, 0), src(V, 5)});
  b.op(Mov, {dst(AttrOut, 1, "xy"), src(V, 3)});
  b.op(Mov, {dst(TexCrdOut, 7, "xz"), src(V, 5)});
  const auto tokens = b.end();
  platform::gl::TranslatedShader shader;
  std::string why;
  ASSERT_TRUE(translate(tokens, shader, why)) << why;
  EXPECT_FALSE(shader.pixel);
  ASSERT_EQ(shader.inputs.size(), 3u);
  EXPECT_EQ(shader.inputs[1].reg, 3);
  EXPECT_EQ(shader.inputs[1].usage, kUsageNormal);
  EXPECT_EQ(shader.inputs[2].reg, 5);
  EXPECT_EQ(shader.inputs[2].usage, kUsageTexCoord);
  EXPECT_EQ(shader.inputs[2].usageIndex, 1);
  EXPECT_TRUE(shader.writesFog);
  EXPECT_TRUE(shader.writesPointSize);
  EXPECT_FALSE(shader.writesDepth);
  EXPECT_EQ(shader.colorVaryings, 3);
  EXPECT_EQ(shader.texCoordOutputs, 0x80);
  EXPECT_EQ(shader.floatConstants, 0);

  shader_harness::Registers regs;
  regs.attributes.assign(6, Vec4{0, 0, 0, 1});
  regs.attributes[0] = {1, 2, 3, 4};
  regs.attributes[3] = {0.25f, 0.5f, 8, 0};
  regs.attributes[5] = {2, -1, 0.5f, 1};
  const auto result = vertex(tokens, regs);
  EXPECT_TRUE(near4(result.pos, {1, 2, 3, 4}, 0));
  EXPECT_EQ(result.fog, 0.5f);
  EXPECT_EQ(result.pointSize, 8.0f);
  EXPECT_TRUE(near4(result.diffuse, {1, 0, 0.5f, 1}, 0)) << "vertex colours are clamped to 0..1";
  EXPECT_TRUE(near4(result.specular, {0.25f, 0.5f, kAny, kAny}, 0));
  EXPECT_TRUE(near4(result.tex[7], {2, kAny, 0.5f, kAny}, 0));
}

TEST_F(GlShaderTest, PixelInputsAndOutputsAreTheContractsVaryingsAndGlobals) {
  Body b(kPs20);
  b.dclPixelInput(V, 0).dclPixelInput(V, 1).dclPixelInput(T, 0).dclPixelInput(T, 7, "xy");
  b.op(Mov, {dst(ColorOut, 0), src(V, 0)});
  b.op(Mov, {dst(ColorOut, 1), src(V, 1)});
  b.op(Mov, {dst(ColorOut, 2), src(T, 0)});
  b.op(Add, {dst(ColorOut, 3), src(T, 7), src(C, 4)});
  b.op(Mov, {dst(DepthOut, 0, "x"), src(C, 4, "w")});
  const auto tokens = b.end();
  platform::gl::TranslatedShader shader;
  std::string why;
  ASSERT_TRUE(translate(tokens, shader, why)) << why;
  EXPECT_TRUE(shader.pixel);
  EXPECT_EQ(shader.colorOutputs, 0xF);
  EXPECT_TRUE(shader.writesDepth);
  EXPECT_EQ(shader.colorVaryings, 3);
  EXPECT_EQ(shader.floatConstants, 5);

  shader_harness::Registers regs;
  regs.floats.assign(5, Vec4{0, 0, 0, 0});
  regs.floats[4] = {1, 1, 0, 0.75f};
  shader_harness::PixelInputs in;
  in.diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
  in.specular = {0.5f, 0.6f, 0.7f, 0.8f};
  in.tex[0] = {-3, 4, 5, 6};
  in.tex[7] = {0.5f, 0.25f, 0, 0};
  const auto result = pixel(tokens, regs, in);
  EXPECT_TRUE(near4(result.color[0], in.diffuse, 0));
  EXPECT_TRUE(near4(result.color[1], in.specular, 0));
  EXPECT_TRUE(near4(result.color[2], in.tex[0], 0));
  EXPECT_TRUE(near4(result.color[3], {1.5f, 1.25f, 0, 0.75f}, 0));
  EXPECT_EQ(result.depth, 0.75f);
}

TEST_F(GlShaderTest, TheFloatConstantCountCoversWhatTheBodyReads) {
  struct Case {
    std::vector<uint32_t> body;
    uint16_t expected;
  };
  const Case cases[] = {
      {Body(kVs20).op(Add, {dst(RastOut, 0), src(C, 3), src(C, 7)}).end(), 8},
      {Body(kVs20).op(M4x4, {dst(RastOut, 0), src(C, 0), src(C, 20)}).end(), 24},
      {Body(kVs20).def(30, 1, 1, 1, 1).op(Mov, {dst(RastOut, 0), src(C, 30)}).end(), 0},
      {Body(kVs20)
           .op(Mova, {dst(A, 0, "x"), src(C, 0, "x")})
           .ops(Mov, {{dst(RastOut, 0)}, rel(2)})
           .end(),
       256},
      {Body(kPs20).op(Mov, {dst(ColorOut, 0), src(C, 31)}).end(), 32},
  };
  for (const Case& k : cases) {
    platform::gl::TranslatedShader shader;
    std::string why;
    ASSERT_TRUE(translate(k.body, shader, why)) << why;
    EXPECT_EQ(shader.floatConstants, k.expected);
  }
}

}  // namespace gl_shader_registers_tests
