// The translator's GLSL text and what it reports of a body, without GL:
// the inputs and outputs of both stages with the metadata the device
// reads, the samplers by type, the float constants a body reads, and the
// bodies whose flow or registers the translation refuses (written token by
// token, as no assembler makes them).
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

TEST_F(ShaderTranslationTest, FlowTheTranslationCannotExpressIsRefused) {
  const std::vector<uint32_t> cases[] = {
      Body(kVs20).op(If, {src(B, 0)}).op(Mov, {dst(RastOut, 0), src(C, 0)}).end(),
      Body(kVs20).op(EndIf, {}).end(),
      Body(kVs20).op(Else, {}).end(),
      Body(kVs20).op(Rep, {src(I, 0)}).op(EndLoop, {}).end(),
      Body(kVs20).op(Loop, {src(AL, 0), src(I, 0)}).op(EndRep, {}).end(),
      Body(kVs20).op(Call, {src(L, 3)}).op(Ret, {}).end(),
      Body(kVs20)
          .op(Call, {src(L, 0)})
          .op(Ret, {})
          .op(Label, {src(L, 0)})
          .op(Call, {src(L, 0)})
          .op(Ret, {})
          .end(),
      Body(kVs20)
          .op(Call, {src(L, 0)})
          .op(Ret, {})
          .op(Label, {src(L, 0)})
          .op(Call, {src(L, 1)})
          .op(Ret, {})
          .op(Label, {src(L, 1)})
          .op(Call, {src(L, 0)})
          .op(Ret, {})
          .end(),
      Body(kVs20).op(If, {src(B, 0)}).op(Label, {src(L, 0)}).op(EndIf, {}).end(),
      Body(kVs20)
          .op(Ret, {})
          .op(Label, {src(L, 0)})
          .op(Ret, {})
          .op(Label, {src(L, 0)})
          .op(Ret, {})
          .end(),
  };
  platform::ShaderReadRules walkOnly;
  walkOnly.checkModel = false;
  for (const auto& tokens : cases) {
    platform::DecodedShader program;
    std::string why;
    ASSERT_TRUE(platform::readShader(tokens.data(), tokens.size(), walkOnly, program, why)) << why;
    platform::gl::TranslatedShader shader;
    EXPECT_FALSE(platform::gl::translateShader(program, shader, why)) << shader.source;
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(shader.source.empty());
  }
}

TEST_F(ShaderTranslationTest, ReadsFromAnUndeclaredSamplerAreRefused) {
  // Written token by token: the assembler's model checks refuse it.
  Body b(kPs20);
  b.dclPixelInput(T, 0)
      .op(Tex, {dst(R, 0), src(T, 0), src(S, 4)})
      .op(Mov, {dst(ColorOut, 0), src(R, 0)});
  const auto tokens = b.end();
  platform::ShaderReadRules walkOnly;
  walkOnly.checkModel = false;
  platform::DecodedShader program;
  std::string why;
  ASSERT_TRUE(platform::readShader(tokens.data(), tokens.size(), walkOnly, program, why)) << why;
  platform::gl::TranslatedShader shader;
  EXPECT_FALSE(platform::gl::translateShader(program, shader, why));
  EXPECT_NE(why.find("sampler"), std::string::npos) << why;
}

}  // namespace shader_translation_tests
