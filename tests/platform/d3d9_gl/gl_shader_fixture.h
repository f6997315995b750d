// A fixture for the translator tests: bodies decoded by the shared token
// reader, translated, and run on the headless GL context; and comparisons
// of the values read back with those Direct3D 9's definitions give.
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/shader_reader.h"
#include "platform/d3d9_gl/gl_shader_translator.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "tests/platform/d3d9_gl/gl_shader_harness.h"
#include "tests/platform/d3d9_gl/shader_body.h"

using shader_harness::Vec4;

// An expected component that Direct3D leaves undefined.
constexpr float kAny = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// `actual` against `expected` component by component: infinities and
// FLT_MAX exactly, others within `tolerance` relative to their size.
inline ::testing::AssertionResult near4(const Vec4& actual, const Vec4& expected, float tolerance) {
  for (int c = 0; c < 4; ++c) {
    const float a = actual[c], e = expected[c];
    if (std::isnan(e)) continue;
    const bool exact = std::isinf(e) || std::fabs(e) == FLT_MAX || tolerance == 0;
    const bool ok = exact ? a == e : std::fabs(a - e) <= tolerance * std::fmax(1.0f, std::fabs(e));
    if (!ok) {
      return ::testing::AssertionFailure()
             << "component "
             << "xyzw"[c] << ": (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", "
             << actual[3] << "), expected (" << expected[0] << ", " << expected[1] << ", "
             << expected[2] << ", " << expected[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

class GlShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(harness.ready(why)) << "no OpenGL context: " << why;
    state = std::make_unique<shader_harness::StateGuard>();
  }
  void TearDown() override { state.reset(); }

  // Decodes and translates `tokens`; false with the reason in `why`.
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

  // Runs a vertex body; the test fails when a step does.
  shader_harness::VertexResult vertex(
      const std::vector<uint32_t>& tokens, const shader_harness::Registers& regs,
      const platform::ShaderReadRules& rules = platform::ShaderReadRules{}) {
    shader_harness::VertexResult result;
    platform::gl::TranslatedShader shader;
    std::string why;
    EXPECT_TRUE(translate(tokens, shader, why, rules)) << why;
    if (!why.empty()) return result;
    EXPECT_TRUE(harness.runVertex(shader, regs, result, why)) << why;
    return result;
  }

  shader_harness::VertexResult vertex(const std::string& text,
                                      const shader_harness::Registers& regs) {
    return vertex(assemble(text), regs);
  }

  shader_harness::PixelResult pixel(const std::vector<uint32_t>& tokens,
                                    const shader_harness::Registers& regs,
                                    const shader_harness::PixelInputs& in = {},
                                    const std::vector<shader_harness::Texture>& textures = {},
                                    unsigned x = 0, unsigned y = 0) {
    shader_harness::PixelResult result;
    platform::gl::TranslatedShader shader;
    std::string why;
    EXPECT_TRUE(translate(tokens, shader, why)) << why;
    if (!why.empty()) return result;
    EXPECT_TRUE(harness.runPixel(shader, regs, in, textures, x, y, result, why)) << why;
    return result;
  }

  shader_harness::PixelResult pixel(const std::string& text, const shader_harness::Registers& regs,
                                    const shader_harness::PixelInputs& in = {},
                                    const std::vector<shader_harness::Texture>& textures = {},
                                    unsigned x = 0, unsigned y = 0) {
    return pixel(assemble(text), regs, in, textures, x, y);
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

  shader_harness::Harness harness;
  // What the test changes in the shared context (its textures) goes back.
  std::unique_ptr<shader_harness::StateGuard> state;
};
