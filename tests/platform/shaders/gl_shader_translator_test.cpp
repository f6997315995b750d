// The translator's GLSL text and what it reports of a body, without GL:
// the inputs and outputs of both stages with the metadata the device
// reads, the samplers by type, the float constants a body reads, and the
// bodies whose flow or registers the translation refuses (written token by
// token, as no assembler makes them).
#include <limits>

#include "tests/platform/shaders/shader_translation_fixture.h"

namespace shader_translation_tests {

using namespace shader_body;

constexpr uint32_t kUsagePosition = 0, kUsageNormal = 3, kUsageTexCoord = 5;

TEST_F(ShaderTranslationTest, AVertexBodysInputsAndOutputsAreReported) {
  platform::gl::TranslatedShader shader;
  std::string why;
  ASSERT_TRUE(translate(std::string(shader_inout::kVertexInOut), shader, why)) << why;
  EXPECT_FALSE(shader.pixel);
  ASSERT_EQ(shader.inputs.size(), 3u);
  EXPECT_EQ(shader.inputs[0].usage, kUsagePosition);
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
}

TEST_F(ShaderTranslationTest, APixelBodysInputsAndOutputsAreReported) {
  platform::gl::TranslatedShader shader;
  std::string why;
  ASSERT_TRUE(translate(std::string(shader_inout::kPixelInOut), shader, why)) << why;
  EXPECT_TRUE(shader.pixel);
  EXPECT_EQ(shader.colorOutputs, 0xF);
  EXPECT_TRUE(shader.writesDepth);
  EXPECT_EQ(shader.colorVaryings, 3);
  EXPECT_EQ(shader.texCoordOutputs, 0x81);
  EXPECT_EQ(shader.floatConstants, 5);
}

TEST_F(ShaderTranslationTest, TheSamplersDeclaredAreReportedByType) {
  platform::gl::TranslatedShader shader;
  std::string why;
  ASSERT_TRUE(translate(
      std::string("ps_2_0\ndcl_2d s0\ndcl_cube s5\ndcl_volume s15\nmov oC0, c0\n"), shader, why))
      << why;
  EXPECT_EQ(shader.samplers[0], platform::ShaderSamplerType::Texture2D);
  EXPECT_EQ(shader.samplers[5], platform::ShaderSamplerType::Cube);
  EXPECT_EQ(shader.samplers[15], platform::ShaderSamplerType::Volume);
  EXPECT_EQ(shader.samplers[1], platform::ShaderSamplerType::Unknown);
}

TEST_F(ShaderTranslationTest, TheFloatConstantCountCoversWhatTheBodyReads) {
  const std::pair<const char*, uint16_t> cases[] = {
      {"vs_2_0\nadd oPos, c3, c7\n", 8},
      {"vs_2_0\nm4x4 oPos, c0, c20\n", 24},
      {"vs_2_0\ndef c30, 1, 1, 1, 1\nmov oPos, c30\n", 0},
      {"vs_2_0\nmova a0.x, c0.x\nmov oPos, c[a0.x + 2]\n", 256},
      {"ps_2_0\nmov oC0, c31\n", 32},
  };
  for (const auto& [text, expected] : cases) {
    platform::gl::TranslatedShader shader;
    std::string why;
    ASSERT_TRUE(translate(std::string(text), shader, why)) << why;
    EXPECT_EQ(shader.floatConstants, expected) << text;
  }
}

// A body the translation refuses gives no source and one line saying what
// it refused, with the register, label or token it names. Bodies that no
// assembler makes are written token by token and read without the model's
// checks, as a device that walks a body only would hand them on.
struct Refusal {
  const char* what;
  std::vector<uint32_t> tokens;
  const char* line;
};

void expectRefusals(const std::vector<Refusal>& cases,
                    platform::ShaderReadRules rules = platform::ShaderReadRules{}) {
  rules.checkModel = false;
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    platform::DecodedShader program;
    std::string why;
    ASSERT_TRUE(platform::readShader(c.tokens.data(), c.tokens.size(), rules, program, why))
        << why;
    platform::gl::TranslatedShader shader;
    shader.source = "left over";
    EXPECT_FALSE(platform::gl::translateShader(program, shader, why));
    EXPECT_EQ(std::string(c.line), why);
    EXPECT_TRUE(shader.source.empty());
  }
}

TEST_F(ShaderTranslationTest, FlowTheTranslationCannotExpressIsRefused) {
  // clang-format off
  expectRefusals({
      {"an if left open", Body(kVs20).op(If, {src(B, 0)}).op(Mov, {dst(RastOut, 0), src(C, 0)}).end(),
       "flow control left open at the end"},
      {"endif alone", Body(kVs20).op(EndIf, {}).end(), "endif without if at token 1"},
      {"else alone", Body(kVs20).op(Else, {}).end(), "else without if at token 1"},
      {"endloop of a rep", Body(kVs20).op(Rep, {src(I, 0)}).op(EndLoop, {}).end(),
       "endloop without loop at token 3"},
      {"endrep of a loop", Body(kVs20).op(Loop, {src(AL, 0), src(I, 0)}).op(EndRep, {}).end(),
       "endrep without rep at token 4"},
      {"a call of no label", Body(kVs20).op(Call, {src(L, 3)}).op(Ret, {}).end(),
       "call of the undefined label l3"},
      {"a subroutine calling itself",
       Body(kVs20).op(Call, {src(L, 0)}).op(Ret, {}).op(Label, {src(L, 0)}).op(Call, {src(L, 0)})
           .op(Ret, {}).end(),
       "recursive call of l0"},
      {"two subroutines calling each other",
       Body(kVs20).op(Call, {src(L, 6)}).op(Ret, {}).op(Label, {src(L, 6)}).op(Call, {src(L, 9)})
           .op(Ret, {}).op(Label, {src(L, 9)}).op(Call, {src(L, 6)}).op(Ret, {}).end(),
       "recursive call of l6"},
      {"a label inside an if",
       Body(kVs20).op(If, {src(B, 0)}).op(Label, {src(L, 0)}).op(EndIf, {}).end(),
       "label inside a block at token 3"},
      {"a label given twice",
       Body(kVs20).op(Ret, {}).op(Label, {src(L, 4)}).op(Ret, {}).op(Label, {src(L, 4)})
           .op(Ret, {}).end(),
       "label l4 defined twice at token 5"},
      {"break outside a loop", Body(kVs20).op(Break, {}).end(), "break outside a loop at token 1"},
      {"breakc outside a loop", Body(kVs20).op(Breakc, {src(C, 0), src(C, 1)}, 1).end(),
       "breakc outside a loop or without a comparison at token 1"},
      {"ifc without a comparison", Body(kVs20).op(Ifc, {src(C, 0), src(C, 1)}, 0).end(),
       "ifc without a comparison at token 1"},
      {"if on a float", Body(kVs20).op(If, {src(C, 7)}).op(EndIf, {}).end(),
       "the condition c7 is not a b# register at token 1"},
      {"loop over a float", Body(kVs20).op(Loop, {src(AL, 0), src(C, 5)}).op(EndLoop, {}).end(),
       "the count c5 is not an i# register at token 1"},
      {"rep over a temporary", Body(kVs20).op(Rep, {src(R, 3)}).op(EndRep, {}).end(),
       "the count r3 is not an i# register at token 1"},
      {"a bias on a condition", Body(kVs20).op(If, {src(B, 6, "xyzw", 2)}).op(EndIf, {}).end(),
       "source modifier 2 on b6 at token 1"},
      {"a call of a constant", Body(kVs20).op(Call, {src(C, 0)}).end(),
       "call without a label at token 1"},
      {"a label of a constant", Body(kVs20).op(Ret, {}).op(Label, {src(C, 0)}).op(Ret, {}).end(),
       "label without a label register at token 2"},
  });
  // clang-format on
  std::vector<uint32_t> deep = {kVs20};
  for (int i = 0; i < 25; ++i) deep.insert(deep.end(), {0x01000028u, src(B, 0)});
  for (int i = 0; i < 25; ++i) deep.push_back(0x0000002Bu);
  deep.push_back(0x0000FFFFu);
  expectRefusals({{"ifs nested 25 deep", deep, "flow control nested too deep at token 49"}});
}

TEST_F(ShaderTranslationTest, ReadsFromAnUndeclaredSamplerAreRefused) {
  // clang-format off
  expectRefusals({
      {"a sampler without a dcl",
       Body(kPs20).dclPixelInput(T, 0).op(Tex, {dst(R, 0), src(T, 0), src(S, 4)})
           .op(Mov, {dst(ColorOut, 0), src(R, 0)}).end(),
       "texture read from the undeclared sampler s4 at token 4"},
      {"a sampler past the sixteen",
       Body(kPs20).dclPixelInput(T, 0).op(Tex, {dst(R, 0), src(T, 0), src(S, 17)}).end(),
       "texture read from the undeclared sampler s17 at token 4"},
      {"a texture read through a temporary",
       Body(kPs20).dclSampler(2, 2).op(Tex, {dst(R, 0), src(R, 1), src(R, 2)}).end(),
       "texture read through r2, which is not a sampler at token 4"},
      {"a sampler declared without a type", Body(kPs20).op(Dcl, {0x80000000u, dst(S, 5)}).end(),
       "sampler s5 declared without a texture type at token 1"},
  });
  // clang-format on
}

TEST_F(ShaderTranslationTest, RegistersAndInstructionsItCannotWriteAreRefusedByName) {
  std::vector<uint32_t> predicated = Body(kVs20).op(Mov, {dst(R, 0), src(C, 0)}).end();
  predicated[1] |= 0x10000000u;
  // clang-format off
  expectRefusals({
      {"a read of r40", Body(kVs20).op(Mov, {dst(R, 0), src(R, 40)}).end(),
       "temporary register r40 at token 1"},
      {"a write of r33", Body(kVs20).op(Mov, {dst(R, 33), src(C, 0)}).end(),
       "temporary register r33 at token 1"},
      {"a row of a matrix past r31",
       Body(kVs20).op(M4x4, {dst(R, 0), src(C, 0), src(R, 30)}).end(),
       "temporary register r32 at token 1"},
      {"an undeclared vertex input", Body(kVs20).dclInput(2, 0).op(Mov, {dst(R, 0), src(V, 7)}).end(),
       "input v7 read without a dcl at token 4"},
      {"a third colour input", Body(kPs20).op(Mov, {dst(ColorOut, 0), src(V, 3)}).end(),
       "colour input v3 at token 1"},
      {"texture coordinates t9", Body(kPs20).op(Mov, {dst(ColorOut, 0), src(T, 9)}).end(),
       "texture coordinate t9 at token 1"},
      {"a write of t2", Body(kPs20).op(Mov, {dst(T, 2), src(C, 0)}).end(), "a write to t2 at token 1"},
      {"oT9", Body(kVs20).op(Mov, {dst(TexCrdOut, 9), src(C, 0)}).end(),
       "texture coordinate output oT9 at token 1"},
      {"oD2", Body(kVs20).op(Mov, {dst(AttrOut, 2), src(C, 0)}).end(),
       "colour output oD2 at token 1"},
      {"a fourth rasteriser output", Body(kVs20).op(Mov, {dst(RastOut, 3), src(C, 0)}).end(),
       "rasteriser output 3 at token 1"},
      {"oC5", Body(kPs20).op(Mov, {dst(ColorOut, 5), src(C, 0)}).end(),
       "colour output oC5 at token 1"},
      {"a second depth", Body(kPs20).op(Mov, {dst(DepthOut, 1), src(C, 0)}).end(),
       "depth output at token 1"},
      {"a source of type 12", Body(kVs20).op(Mov, {dst(R, 0), src(12, 0)}).end(),
       "register type 12 as a source at token 1"},
      {"a destination of type 13", Body(kVs20).op(Mov, {dst(13, 0), src(C, 0)}).end(),
       "register type 13 as a destination at token 1"},
      {"a temporary read relatively",
       Body(kVs20).op(Mov, {dst(R, 0), src(R, 1) | 0x2000u, src(A, 0, "x")}).end(),
       "relative addressing of a register other than c# at token 1"},
      {"an address through a temporary",
       Body(kVs20).op(Mov, {dst(R, 0), src(C, 1) | 0x2000u, src(R, 0, "x")}).end(),
       "relative address through a register other than a0 or aL at token 1"},
      {"a divide by z", Body(kVs20).op(Mov, {dst(R, 0), src(C, 8, "xyzw", 9)}).end(),
       "source modifier 9 on c8 at token 1"},
      {"the NOT of a float", Body(kVs20).op(Add, {dst(R, 0), src(C, 0), src(C, 3, "xyzw", Not)}).end(),
       "source modifier 13 on c3 at token 1"},
      {"a result shift of 5", Body(kPs20).op(Mov, {dst(R, 0) | (5u << 24), src(C, 0)}).end(),
       "result shift 5 at token 1"},
      {"a predicated instruction", predicated, "predicated instruction at token 1"},
      {"bem", Body(kPs20).op(89, {dst(R, 0), src(R, 0), src(R, 1)}).end(),
       "instruction bem is not translated at token 1"},
      {"a mov without its source", Body(kVs20).op(Mov, {dst(R, 0)}).end(),
       "missing operands at token 1"},
      {"texld in a vertex shader",
       Body(kVs20).op(Tex, {dst(R, 0), src(R, 0), src(S, 0)}).end(),
       "texture sampling in a vertex shader at token 1"},
      {"texkill in a vertex shader", Body(kVs20).op(TexKill, {dst(R, 0)}).end(),
       "texkill in a vertex shader at token 1"},
      {"dsx in a vertex shader", Body(kVs20).op(91, {dst(R, 0), src(R, 0)}).end(),
       "derivatives in a vertex shader at token 1"},
  });
  // clang-format on
  platform::ShaderReadRules model3;
  model3.acceptModel3 = true;
  expectRefusals({{"vs_3_0", {0xFFFE0300u, 0x0000FFFFu},
                   "only vs_2_0 and ps_2_0 bodies are translated, not vs_3_0"}},
                 model3);
}

// A texture read takes its coordinates through d3d_finite where they are
// not known finite: a t# as interpolated is, and a def with finite
// literals; what texldp divides by w, a temporary, a constant set from
// outside and a def of NaN are not.
TEST_F(ShaderTranslationTest, TextureReadsGuardOnlyTheCoordinatesNotKnownFinite) {
  struct Case {
    const char* what;
    std::vector<uint32_t> tokens;
    int guards;  // texture reads that take d3d_tc
  };
  const std::string head = "ps_2_0\ndcl t0\ndcl t1\ndcl_2d s0\ndcl_cube s1\n";
  const auto body = [&](const std::string& text) { return assemble(head + text + "mov oC0, r0\n"); };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {"texld of t0", body("texld r0, t0, s0\n"), 0},
      {"texldb of t0 (its w the bias)", body("texldb r0, t0, s0\n"), 0},
      {"texld of -t1 on a cube", body("texld r0, -t1, s1\n"), 0},
      {"texldp of t0", body("texldp r0, t0, s0\n"), 1},
      {"texld of a temporary", body("mov r1, t0\ntexld r0, r1, s0\n"), 1},
      {"texld of a constant set from outside", body("texld r0, c3, s0\n"), 1},
      {"texld of a finite def", body("def c2, 0.5, 0.25, 0, 1\ntexld r0, c2.wzyx, s0\n"), 0},
      {"texldp of a finite def", body("def c2, 0.5, 0.25, 0, 2\ntexldp r0, c2, s0\n"), 0},
      {"texldp of a def of w 0", body("def c2, 0.5, 0.25, 0, 0\ntexldp r0, c2, s0\n"), 1},
      {"texld of a def of NaN",
       Body(kPs20).dclSampler(0, 2).def(2, nan, 0, 0, 1).op(Tex, {dst(R, 0), src(C, 2), src(S, 0)})
           .op(Mov, {dst(ColorOut, 0), src(R, 0)}).end(),
       1},
      {"a def of NaN in a component the read leaves out",
       Body(kPs20).dclSampler(0, 2).def(2, 0.5f, nan, nan, nan)
           .op(Tex, {dst(R, 0), src(C, 2, "x"), src(S, 0)}).op(Mov, {dst(ColorOut, 0), src(R, 0)})
           .end(),
       0},
      {"two reads, one of each", body("texld r1, t0, s0\nadd r2, r1, t1\ntexld r0, r2, s1\n"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::gl::TranslatedShader shader;
    std::string why;
    ASSERT_TRUE(translate(c.tokens, shader, why)) << why;
    size_t guarded = 0;
    for (size_t at = shader.source.find("d3d_tc = d3d_finite("); at != std::string::npos;
         at = shader.source.find("d3d_tc = d3d_finite(", at + 1)) {
      ++guarded;
    }
    EXPECT_EQ(size_t(c.guards), guarded) << shader.source;
    EXPECT_EQ(c.guards > 0, shader.source.find("vec4 d3d_tc;") != std::string::npos);
  }
}

}  // namespace shader_translation_tests
