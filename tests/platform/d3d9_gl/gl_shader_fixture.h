// A fixture for the tests of translated bodies on the driver: bodies
// decoded by the shared token reader, translated, and run on the headless
// GL context; and comparisons of the values read back with those
// Direct3D 9's definitions give.
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/d3d9_gl/gl_shader_harness.h"
#include "tests/platform/shaders/shader_translation_fixture.h"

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

class GlShaderTest : public ShaderTranslationTest {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(harness.ready(why)) << "no OpenGL context: " << why;
    state = std::make_unique<shader_harness::StateGuard>();
  }
  void TearDown() override { state.reset(); }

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

  shader_harness::Harness harness;
  // What the test changes in the shared context (its textures) goes back.
  std::unique_ptr<shader_harness::StateGuard> state;
};
