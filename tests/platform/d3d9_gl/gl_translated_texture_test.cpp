// The texture instructions of ps_2_0 in translated bodies run on llvmpipe:
// texld on 2D, cube and volume samplers as their dcl types them, texldp's
// divide by w, texldb's bias by w, and texkill on the first three
// components.
#include <vector>

#include "tests/platform/d3d9_gl/gl_shader_fixture.h"

namespace gl_shader_texture_tests {

using namespace shader_body;

// Each test uploads a small float texture, runs a ps_2_0 body with chosen coordinates and tells
// from the colour which texel, face, slice or level was sampled. make creates and registers a
// texture, quad and mipmapped fill the 2D ones, and sampling writes the body; the test then hands
// pixel the unit, target and texture name together. The unit in that binding has to match the
// sampler register in the body. Nearest filtering returns stored texels unblended, so the
// comparisons allow no tolerance.
const Vec4 kRed = {1, 0, 0, 1}, kGreen = {0, 1, 0, 1}, kBlue = {0, 0, 1, 1},
           kWhite = {1, 1, 1, 0.5f};

// Owns the textures its tests create: make records each name, and TearDown deletes them before the
// base class tears down, since GL calls need a current context.
class GlShaderTextureTest : public GlShaderTest {
 protected:
  void TearDown() override {
    if (!names.empty()) glDeleteTextures(GLsizei(names.size()), names.data());
    GlShaderTest::TearDown();
  }

  // Leaves the new texture bound to its target, so the caller can upload right away and unbinds it
  // afterwards. The minifying filter uses mipmaps, so a texture with fewer levels than its size
  // calls for is incomplete until the caller lowers GL_TEXTURE_MAX_LEVEL.
  GLuint make(GLenum target) {
    GLuint t = 0;
    glGenTextures(1, &t);
    names.push_back(t);
    glBindTexture(target, t);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    return t;
  }

  // Texels (rows first) of a 2D level of one colour each.
  static std::vector<float> fill(const std::vector<Vec4>& texels) {
    // Lays the colours end to end, four floats each, as glTexImage2D and glTexImage3D read GL_RGBA
    // with GL_FLOAT.
    std::vector<float> data;
    for (const Vec4& t : texels) data.insert(data.end(), t.begin(), t.end());
    return data;
  }

  // 2x2: red, green on the first row; blue, white on the second.
  GLuint quad() {
    GLuint t = make(GL_TEXTURE_2D);
    // Only level 0 exists; without this limit the 2x2 texture would lack its 1x1 level and be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // GL takes the first row as the one at t = 0, so red lies at (0.25, 0.25) and blue at (0.25,
    // 0.75).
    const auto data = fill({kRed, kGreen, kBlue, kWhite});
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 2, 2, 0, GL_RGBA, GL_FLOAT, data.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
  }

  // 4x4 red, then 2x2 green, then 1x1 blue.
  GLuint mipmapped() {
    GLuint t = make(GL_TEXTURE_2D);
    const Vec4 levels[3] = {kRed, kGreen, kBlue};
    for (int level = 0; level < 3; ++level) {
      const int size = 4 >> level;
      // Each level has a single colour, so the result depends on the level chosen and not on the
      // texel within it.
      const auto data = fill(std::vector<Vec4>(size_t(size * size), levels[level]));
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA32F, size, size, 0, GL_RGBA, GL_FLOAT, data.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 2);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
  }

  // texld, texldp or texldb from t0 through s<unit> of the dcl's type.
  static std::string sampling(const char* type, const char* op, unsigned unit = 0) {
    // The unit goes into both the dcl and the instruction: "2d", "texld" and 3 give dcl_2d s3 and
    // texld r0, t0, s3.
    const std::string s = "s" + std::to_string(unit);
    return std::string("ps_2_0\ndcl t0\ndcl_") + type + " " + s + "\n" + op + " r0, t0, " + s +
           "\nmov oC0, r0\n";
  }

  std::vector<GLuint> names;
};

TEST_F(GlShaderTextureTest, TexldReadsA2DSamplerAtTheCoordinates) {
  const GLuint t = quad();
  // The coordinates are the texel centres of the 2x2 image. The 9s and the -1 in z and w must make
  // no difference.
  const std::pair<Vec4, Vec4> cases[] = {
      {{0.25f, 0.25f, 0, 0}, kRed},
      {{0.75f, 0.25f, 9, 9}, kGreen},
      {{0.25f, 0.75f, 0, 0}, kBlue},
      {{0.75f, 0.75f, 0, -1}, kWhite},
  };
  for (const auto& [coordinates, expected] : cases) {
    shader_harness::PixelInputs in;
    in.tex[0] = coordinates;
    const auto result = pixel(sampling("2d", "texld", 3), {}, in, {{3, GL_TEXTURE_2D, t}});
    EXPECT_TRUE(near4(result.color[0], expected, 0));
  }
}

TEST_F(GlShaderTextureTest, TexldpDividesTheCoordinatesByW) {
  const GLuint t = quad();
  // The first case divides to (0.75, 0.25), the green texel, the second to (0.25, 0.75), the blue
  // one. A w below 1 enlarges: 0.1 / 0.25 is 0.4, still short of the 0.5 where the next texel
  // begins.
  const std::pair<Vec4, Vec4> cases[] = {
      {{1.5f, 0.5f, 0, 2}, kGreen},
      {{0.5f, 1.5f, 7, 2}, kBlue},
      {{0.1f, 0.1f, 0, 0.25f}, kRed},
  };
  for (const auto& [coordinates, expected] : cases) {
    shader_harness::PixelInputs in;
    in.tex[0] = coordinates;
    const auto result = pixel(sampling("2d", "texldp"), {}, in, {{0, GL_TEXTURE_2D, t}});
    EXPECT_TRUE(near4(result.color[0], expected, 0)) << coordinates[3];
  }
}

TEST_F(GlShaderTextureTest, TexldbBiasesTheLevelOfDetailByW) {
  // One texel of level 0 a pixel: the level chosen is the bias.
  const GLuint t = mipmapped();
  const std::pair<float, Vec4> cases[] = {{0, kRed}, {1, kGreen}, {2, kBlue}};
  for (const auto& [bias, expected] : cases) {
    shader_harness::PixelInputs in;
    // The level of detail comes from how fast the coordinates change between pixels, so they have
    // to vary over the target. A step of 0.25 across 4 texels is 1 texel a pixel, and log2(1) = 0,
    // to which the bias is added.
    in.interpolated = true;
    in.width = in.height = 4;
    in.tex[0] = {0.125f, 0.125f, 0, bias};
    in.texDx[0] = {0.25f, 0, 0, 0};
    in.texDy[0] = {0, 0.25f, 0, 0};
    const auto result = pixel(sampling("2d", "texldb"), {}, in, {{0, GL_TEXTURE_2D, t}}, 1, 2);
    EXPECT_TRUE(near4(result.color[0], expected, 0)) << "bias " << bias;
    // The same inputs, w included, without the bias: even with w at 2 the red level 0 is read.
    const auto plain = pixel(sampling("2d", "texld"), {}, in, {{0, GL_TEXTURE_2D, t}}, 1, 2);
    EXPECT_TRUE(near4(plain.color[0], kRed, 0)) << "texld ignores w";
  }
}

TEST_F(GlShaderTextureTest, TexldReadsACubeSamplerByDirection) {
  const GLuint t = make(GL_TEXTURE_CUBE_MAP);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
  const Vec4 faces[6] = {kRed, kGreen, kBlue, kWhite, {0.5f, 0.5f, 0, 1}, {0, 0.5f, 0.5f, 1}};
  for (int f = 0; f < 6; ++f) {
    // The six face targets are consecutive values in the order +X, -X, +Y, -Y, +Z, -Z, so faces[f]
    // follows that order too.
    glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA32F, 1, 1, 0, GL_RGBA,
                 GL_FLOAT, faces[f].data());
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  // The component of largest magnitude picks the face and its sign picks the side: (-2, 0.5, 0.1)
  // reads -X, which is faces[1]. The directions are not of unit length, as a cube lookup does not
  // need it.
  const std::pair<Vec4, Vec4> cases[] = {
      {{1, 0.1f, 0.2f, 0}, faces[0]},  {{-2, 0.5f, 0.1f, 0}, faces[1]},
      {{0.1f, 3, -0.2f, 0}, faces[2]}, {{0.1f, -1, 0.2f, 0}, faces[3]},
      {{0, 0.2f, 1, 0}, faces[4]},     {{0.3f, 0, -5, 0}, faces[5]},
  };
  for (const auto& [direction, expected] : cases) {
    shader_harness::PixelInputs in;
    in.tex[0] = direction;
    const auto result = pixel(sampling("cube", "texld", 1), {}, in, {{1, GL_TEXTURE_CUBE_MAP, t}});
    EXPECT_TRUE(near4(result.color[0], expected, 0));
  }
  shader_harness::PixelInputs in;
  // Divided by w this is (0.1, -2, 0.1), which still points to -Y: a positive divisor scales a
  // direction without turning it.
  in.tex[0] = {0.2f, -4, 0.2f, 2};
  const auto projected =
      pixel(sampling("cube", "texldp", 1), {}, in, {{1, GL_TEXTURE_CUBE_MAP, t}});
  EXPECT_TRUE(near4(projected.color[0], faces[3], 0));
}

TEST_F(GlShaderTextureTest, TexldReadsAVolumeSamplerInThreeCoordinates) {
  const GLuint t = make(GL_TEXTURE_3D);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
  // Two slices of one texel, with centres at depths 0.25 and 0.75.
  const auto data = fill({kRed, kGreen});
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA32F, 1, 1, 2, 0, GL_RGBA, GL_FLOAT, data.data());
  glBindTexture(GL_TEXTURE_3D, 0);
  for (const auto& [depth, expected] : {std::pair<float, Vec4>{0.25f, kRed}, {0.75f, kGreen}}) {
    shader_harness::PixelInputs in;
    in.tex[0] = {0.5f, 0.5f, depth, 0};
    const auto result = pixel(sampling("volume", "texld", 2), {}, in, {{2, GL_TEXTURE_3D, t}});
    EXPECT_TRUE(near4(result.color[0], expected, 0)) << depth;
  }
}

TEST_F(GlShaderTextureTest, TexldTakesItsCoordinatesFromATemporaryToo) {
  const GLuint t = quad();
  shader_harness::Registers regs;
  // The product is (0.75, 0.25), the green texel (0, 1, 0, 1). Reversed by .wzyx it is (1, 0, 1,
  // 0), of which the body writes only x and y, hence kAny for the other two.
  regs.floats = {{1.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 0, 0}};
  const auto result = pixel(R"(ps_2_0
dcl_2d s0
mul r1, c0, c1
texld r0, r1, s0
mov_sat r2, r0
mov oC0.xy, r2.wzyx
)",
                            regs, {}, {{0, GL_TEXTURE_2D, t}});
  EXPECT_TRUE(near4(result.color[0], {1, 0, kAny, kAny}, 0));
}

TEST_F(GlShaderTextureTest, TheSamplersOfEveryTypeCompile) {
  platform::gl::TranslatedShader shader;
  std::string why;
  // The body samples none of its samplers, so this covers their declarations alone, up to s15, the
  // last sampler register of ps_2_0.
  ASSERT_TRUE(translate(
      std::string("ps_2_0\ndcl_2d s0\ndcl_cube s5\ndcl_volume s15\nmov oC0, c0\n"), shader, why))
      << why;
  std::string log;
  EXPECT_TRUE(harness.compiles(shader, log)) << log;
}

TEST_F(GlShaderTextureTest, TexkillDiscardsWhenAnyOfXyzIsNegative) {
  struct Case {
    Vec4 tested;
    bool killed;
  };
  // One negative component among the first three is enough. A negative w does not count, nor does
  // -0, which is not less than zero.
  const Case cases[] = {
      {{0.1f, -0.1f, 0.3f, 5}, true},  {{-1, 2, 3, 4}, true}, {{1, 2, -0.001f, 4}, true},
      {{0.1f, 0.2f, 0.3f, -5}, false}, {{0, 0, 0, 0}, false}, {{-0.0f, -0.0f, -0.0f, -1}, false},
  };
  // texkill is tried on a texture coordinate register directly and on a temporary holding its
  // copy.
  const char* bodies[] = {
      "ps_2_0\ndcl t2\ntexkill t2\nmov oC0, c0\n",
      "ps_2_0\ndcl t2\nmov r3, t2\ntexkill r3\nmov oC0, c0\n",
  };
  for (const char* text : bodies) {
    const auto tokens = assemble(text);
    for (const Case& k : cases) {
      shader_harness::PixelInputs in;
      in.tex[2] = k.tested;
      shader_harness::Registers regs;
      regs.floats = {{0.5f, 0.5f, 0.5f, 0.5f}};
      const auto result = pixel(tokens, regs, in);
      EXPECT_EQ(result.killed, k.killed)
          << text << k.tested[0] << " " << k.tested[1] << " " << k.tested[2];
      // A discarded pixel writes no colour, so c0 is expected only where the pixel survives.
      if (!k.killed) {
        EXPECT_TRUE(near4(result.color[0], {0.5f, 0.5f, 0.5f, 0.5f}, 0));
      }
    }
  }
}

}  // namespace gl_shader_texture_tests
