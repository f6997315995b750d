// A fixture for the translator's tests that need no GL: bodies assembled by
// D3DXAssembleShader or written token by token (shader_body.h), decoded by
// the shared token reader and translated to GLSL text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/shaders/gl_shader_translator.h"
#include "platform/shaders/shader_reader.h"
#include "tests/platform/shaders/shader_body.h"

// A body of each stage that reads and writes registers of every kind the
// device pairs by (the translation's report and the run on the driver).
namespace shader_inout {

inline const char* const kVertexInOut = R"(vs_2_0
dcl_position v0
dcl_normal v3
dcl_texcoord1 v5
mov oPos, v0
mov oFog, v3.y
mov oPts, v3.z
mov oD0, v5
mov oD1.xy, v3
mov oT7.xz, v5
)";


inline const char* const kPixelInOut = R"(ps_2_0
dcl v0
dcl v1
dcl t0
dcl t7.xy
mov oC0, v0
mov oC1, v1
mov oC2, t0
add oC3, t7, c4
mov oDepth, c4.w
)";


}  // namespace shader_inout

class ShaderTranslationTest : public ::testing::Test {
 protected:
  // Decodes and translates `tokens`; false with the reason in `why` (the
  // reader's prefixed "reader: ").
  static bool translate(const std::vector<uint32_t>& tokens, platform::gl::TranslatedShader& out,
                        std::string& why,
                        const platform::ShaderReadRules& rules = platform::ShaderReadRules{}) {
    platform::DecodedShader program;
    if (!platform::readShader(tokens.data(), tokens.size(), rules, program, why)) {
      why = "reader: " + why;
      return false;
    }
    return platform::gl::translateShader(program, out, why);
  }

  // The body D3DXAssembleShader makes of `text`; the test fails with the
  // assembler's error lines when it makes none.
  static std::vector<uint32_t> assemble(const std::string& text) {
    platform::ID3DXBuffer* shader = nullptr;
    platform::ID3DXBuffer* errors = nullptr;
    const platform::HRESULT result = platform::D3DXAssembleShader(
        text.data(), uint32_t(text.size()), nullptr, nullptr, 0, &shader, &errors);
    std::vector<uint32_t> tokens;
    if (shader) {
      const auto* words = static_cast<const uint32_t*>(shader->GetBufferPointer());
      tokens.assign(words, words + shader->GetBufferSize() / 4);
      shader->Release();
    }
    std::string lines;
    if (errors) {
      lines = static_cast<const char*>(errors->GetBufferPointer());
      errors->Release();
    }
    EXPECT_EQ(result, platform::D3D_OK) << lines << "\n" << text;
    return tokens;
  }

  // Assembles and translates `text`; false with the reason in `why`.
  static bool translate(const std::string& text, platform::gl::TranslatedShader& out,
                        std::string& why) {
    return translate(assemble(text), out, why);
  }

  // Rules that read a body's structure without the model's limits: for
  // bodies that go past vs_2_0 (deeper nesting, as vs_2_x allows).
  static platform::ShaderReadRules walkOnly() {
    platform::ShaderReadRules rules;
    rules.checkModel = false;
    return rules;
  }
};
