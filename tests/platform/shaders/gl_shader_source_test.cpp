// The stages the device writes around translated parts and the
// fixed-function programs, as GLSL text: what each hands the driver goes
// through d3d_finite exactly where a value is not known finite (the
// position, the coordinates and point size a vertex shader writes, a pixel
// shader's depth, the vertex data's positions and coordinates, a projected
// coordinate), and nowhere with the guards off.
#include "platform/shaders/gl_shader_source.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/d3d9/d3d9_states.h"
#include "tests/platform/shaders/shader_translation_fixture.h"

namespace {

using platform::gl::FfpKey;
using platform::gl::ProgramSource;
using platform::gl::ShaderCode;

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ShaderSourceTest : public ShaderTranslationTest {
 protected:
  ShaderCode code(const std::string& text) {
    ShaderCode c;
    std::string why;
    EXPECT_TRUE(translate(text, c.translated, why)) << why;
    c.pixel = c.translated.pixel;
    return c;
  }
};

TEST_F(ShaderSourceTest, AVertexShadersPositionCoordinatesAndPointSizeReachTheDriverFinite) {
  const ShaderCode vs = code(
      "vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oT0, v0\nmov oT3.xy, v0\nmov oPts, v0.x\n");
  FfpKey key;
  key.clipPlanes = 1;
  const ProgramSource source = platform::gl::shaderProgramSource(key, &vs, nullptr);
  const std::string& v = source.vertex;
  EXPECT_TRUE(has(v, "vec4 d3d_finite(vec4 v)") && has(v, "isnan")) << v;
  const size_t guard = v.find("d3d_oPos = d3d_finite(d3d_oPos);");
  ASSERT_NE(std::string::npos, guard) << v;
  // Before anything reads it: the clip distance and the position.
  EXPECT_LT(guard, v.find("gl_ClipDistance[0] = dot(d3d_oPos"));
  EXPECT_LT(guard, v.find("gl_Position = d3dToGl(d3d_oPos);"));
  EXPECT_TRUE(has(v, "vTex[0] = d3d_finite(vTex[0]);"));
  EXPECT_TRUE(has(v, "vTex[3] = d3d_finite(vTex[3]);"));
  // The sets it leaves alone hold (0, 0, 0, 1).
  EXPECT_FALSE(has(v, "vTex[1] = d3d_finite"));
  EXPECT_TRUE(has(v, "gl_PointSize = max(d3d_finite(d3d_oPts), 1.0);"));
}

TEST_F(ShaderSourceTest, APixelShadersDepthReachesTheDriverFinite) {
  const ShaderCode depth = code("ps_2_0\nmov oC0, c0\nmov oDepth, c1.x\n");
  const ShaderCode plain = code("ps_2_0\nmov oC0, c0\n");
  const std::string withDepth = platform::gl::shaderProgramSource(FfpKey(), nullptr, &depth).fragment;
  EXPECT_TRUE(has(withDepth, "gl_FragDepth = clamp(d3d_finite(d3d_oDepth), 0.0, 1.0);"))
      << withDepth;
  EXPECT_FALSE(has(platform::gl::shaderProgramSource(FfpKey(), nullptr, &plain).fragment,
                   "gl_FragDepth"));
}

TEST_F(ShaderSourceTest, TheFixedFunctionProgramsGuardTheVertexDataAndProjectedCoordinates) {
  FfpKey key;
  key.texCoordSize[0] = 4;
  key.stages[0].colorOp = platform::D3DTOP_SELECTARG1;
  key.stages[0].colorArg1 = platform::D3DTA_TEXTURE;
  key.stages[0].textureKind = 1;
  key.stages[0].projected = 1;
  key.clipPlanes = 1;
  ProgramSource source = platform::gl::ffpSource(key);
  EXPECT_TRUE(has(source.vertex, "gl_Position = d3dToGl(d3d_finite(uProjection * eye));"))
      << source.vertex;
  EXPECT_TRUE(has(source.vertex, "gl_ClipDistance[0] = d3d_finite(dot("));
  EXPECT_TRUE(has(source.vertex, "vTex[0] = d3d_finite(aTex0);"));
  EXPECT_TRUE(has(source.fragment, "texture(uTexture[0], d3d_finite(vTex[0] / vTex[0].w).xy)"))
      << source.fragment;
  key.positionT = 1;
  key.stages[0].projected = 0;
  source = platform::gl::ffpSource(key);
  EXPECT_TRUE(has(source.vertex, "gl_Position = d3d_finite(screenToGl(aPosition));"));
  // An interpolated coordinate is finite: no guard at the read.
  EXPECT_TRUE(has(source.fragment, "texture(uTexture[0], vTex[0].xy)")) << source.fragment;
}

TEST_F(ShaderSourceTest, WithoutTheGuardsD3dFiniteHandsItsValueOn) {
  const ShaderCode vs = code("vs_2_0\ndcl_position v0\nmov oPos, v0\n");
  const ShaderCode ps = code("ps_2_0\ndcl t0\ndcl_2d s0\ntexldp r0, t0, s0\nmov oC0, r0\n");
  for (bool guards : {true, false}) {
    SCOPED_TRACE(guards);
    const ProgramSource source = platform::gl::shaderProgramSource(FfpKey(), &vs, &ps, guards);
    for (const std::string* stage : {&source.vertex, &source.fragment}) {
      EXPECT_EQ(guards, has(*stage, "isnan")) << *stage;
      EXPECT_EQ(!guards, has(*stage, "vec4 d3d_finite(vec4 v) { return v; }")) << *stage;
    }
    EXPECT_EQ(!guards, has(platform::gl::ffpSource(FfpKey(), guards).vertex, "{ return v; }"));
  }
}

}  // namespace
