// Shader bodies that make values that are not finite, drawn on the OpenGL
// device: sampler coordinates divided by a w of 0, a def of NaN, infinite
// level biases, a vertex shader's NaN coordinates over the fixed-function
// pixel stages, positions and depths that are not numbers. Each draws (or
// is refused) without taking the process with it: each runs in a child of
// its own, so a driver fault or a frame that never ends fails its case.
// The device hands the driver a NaN as 0 and an infinity as +-2^64, which
// the expected pixels follow: both wrap to the texel at 0; a depth of NaN
// or -infinity is 0, of +infinity 1.
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/platform/d3d9_gl/face_cube_texture.h"
#include "tests/platform/d3d9_gl/gl_device_shader_fixture.h"
#include "tests/platform/shaders/shader_body.h"
#include "tests/support/test_child.h"

using namespace platform;

namespace gl_device_non_finite_tests {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu,
                   kWhite = 0xFFFFFFFFu, kYellow = 0xFFFFFF00u, kMagenta = 0xFFFF00FFu;

class GlDeviceNonFiniteTest;

struct NonFiniteCase {
  const char* name;
  std::function<void(GlDeviceNonFiniteTest&)> draw;
};

class GlDeviceNonFiniteTest : public GlDeviceShaderTest {
 protected:
  static const std::vector<NonFiniteCase>& cases();

  // The whole target at depth z, every vertex with the coordinates `tex`.
  void drawScreen(const float (&tex)[4], float z = 0.5f) {
    ClipVertex q[4] = {{-1, 1, z, 1, 0xFFFFFFFFu, tex[0], tex[1], tex[2], tex[3]},
                       {1, 1, z, 1, 0xFFFFFFFFu, tex[0], tex[1], tex[2], tex[3]},
                       {-1, -1, z, 1, 0xFFFFFFFFu, tex[0], tex[1], tex[2], tex[3]},
                       {1, -1, z, 1, 0xFFFFFFFFu, tex[0], tex[1], tex[2], tex[3]}};
    drawStrip(q, clipDeclaration);
  }

  // 2 x 2: red, green on the first row; blue, white on the second; point
  // sampled through `address` on sampler 0.
  void bindQuadTexture(uint32_t address) {
    device->SetTexture(0, texture(2, 2, {kRed, kGreen, kBlue, kWhite}));
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  }

  void bindYellowCube() {
    const uint32_t faces[6] = {kYellow, kYellow, kYellow, kYellow, kYellow, kYellow};
    IDirect3DCubeTexture9* cube = makeFaceCube(device, faces);
    ASSERT_NE(nullptr, cube);
    owned.push_back(cube);
    device->SetTexture(0, cube);
  }

  // A pixel shader made from tokens (a def of NaN has no assembly).
  IDirect3DPixelShader9* pixelShaderOf(const std::vector<uint32_t>& tokens) {
    IDirect3DPixelShader9* s = nullptr;
    EXPECT_EQ(D3D_OK, device->CreatePixelShader(tokens.data(), &s)) << reportLines();
    if (s) owned.push_back(s);
    return s;
  }

  // The fixed-function pixel stages: stage 0's texture alone, through the
  // alpha test.
  void textureStage() {
    alphaTest();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  }

  // The alpha test puts a discard into the pixel program, as texkill does.
  void alphaTest() {
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
  }

  std::string reportLines() const {
    std::string all;
    for (const std::string& r : reports) all += r + "\n";
    return all;
  }

  // The centre pixel after the scene's draws.
  uint32_t centre() {
    finish();
    return pixel(kWidth / 2, kHeight / 2);
  }

  // A vertex shader whose position is (x, y, z, w) of its constant c0 times
  // the infinity of rcp(0), or that NaN, for the cases below.
  IDirect3DVertexShader9* positionShader(const char* position) {
    return vertexShader(std::string("vs_2_0\ndcl_position v0\ndef c1, 0, 0, 0, 0\n"
                                    "rcp r0.x, c1.x\nmul r1, r0.x, c1\n") +
                        position + "\n");
  }

  // A pixel shader of the magenta of def c1 that writes the depth `depth`
  // (computed from rcp(0)).
  IDirect3DPixelShader9* depthShader(const char* depth) {
    return pixelShader(std::string("ps_2_0\ndef c0, 0, -1, 0, 0\ndef c1, 1, 0, 1, 1\n"
                                   "rcp r0.x, c0.x\nmul r1.x, r0.x, c0.x\nmul r2.x, r0.x, c0.y\n") +
                       depth + "\nmov oC0, c1\n");
  }

  void drawGreenOver(float z) {
    device->SetPixelShader(pixelShader("ps_2_0\ndef c0, 0, 1, 0, 1\nmov oC0, c0\n"));
    const float tex[4] = {0, 0, 0, 1};
    drawScreen(tex, z);
  }

  void depthTest() {
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  }
};

float nanValue() { return std::numeric_limits<float>::quiet_NaN(); }

const std::vector<NonFiniteCase>& GlDeviceNonFiniteTest::cases() {
  using namespace shader_body;
  static const std::vector<NonFiniteCase> cases = {
      // t0 / 0: x +infinity (2^64, which wraps to 0), y 0 / 0 (NaN, 0).
      {"texldp of w 0 before texkill",
       [](GlDeviceNonFiniteTest& t) {
         t.bindQuadTexture(D3DTADDRESS_WRAP);
         t.device->SetVertexShader(t.passThrough());
         t.device->SetPixelShader(t.pixelShader(
             "ps_2_0\ndcl t0\ndcl_2d s0\ntexldp r0, t0, s0\ntexkill t0\nmov oC0, r0\n"));
         t.begin(kClear);
         const float tex[4] = {0.25f, 0, 0.5f, 0};
         t.drawScreen(tex);
         EXPECT_EQ(kRed, t.centre());
       }},
      // u is the def's NaN (0), v its 0.75 (row 1).
      {"texld of a def of NaN",
       [](GlDeviceNonFiniteTest& t) {
         t.bindQuadTexture(D3DTADDRESS_WRAP);
         t.alphaTest();
         t.device->SetVertexShader(t.passThrough());
         t.device->SetPixelShader(t.pixelShaderOf(
             Body(kPs20)
                 .dclSampler(0, 2)
                 .def(0, nanValue(), 0.75f, 0, 1)
                 .op(Mov, {dst(R, 1), src(C, 0)})
                 .op(Tex, {dst(R, 0), src(R, 1), src(S, 0)})
                 .op(Mov, {dst(ColorOut, 0), src(R, 0)})
                 .end()));
         t.begin(kClear);
         const float tex[4] = {0, 0, 0, 1};
         t.drawScreen(tex);
         EXPECT_EQ(kBlue, t.centre());
       }},
      {"cube texldp of w 0 before texkill",
       [](GlDeviceNonFiniteTest& t) {
         t.bindYellowCube();
         t.device->SetVertexShader(t.passThrough());
         t.device->SetPixelShader(t.pixelShader(
             "ps_2_0\ndcl t0\ndcl_cube s0\ntexldp r0, t0, s0\ntexkill t0\nmov oC0, r0\n"));
         t.begin(kClear);
         const float tex[4] = {0.5f, 0.25f, 0.125f, 0};
         t.drawScreen(tex);
         EXPECT_EQ(kYellow, t.centre());
       }},
      // oT0 = rcp(0) * 0 = NaN, read by the texture stage as (0, 0).
      {"a vertex shader's NaN coordinates over the fixed-function stages",
       [](GlDeviceNonFiniteTest& t) {
         t.bindQuadTexture(D3DTADDRESS_CLAMP);
         t.textureStage();
         t.device->SetVertexShader(
             t.vertexShader("vs_2_0\ndcl_position v0\ndef c0, 0, 0, 0, 0\nmov oPos, v0\n"
                            "rcp r0.x, c0.x\nmul oT0, r0.x, c0\n"));
         t.device->SetPixelShader(nullptr);
         t.begin(kClear);
         const float tex[4] = {0, 0, 0, 1};
         t.drawScreen(tex);
         EXPECT_EQ(kRed, t.centre());
       }},
      // No shaders: the vertex's set (0, 0, 0, 0) projected by its w.
      {"a fixed-function projected texture of w 0",
       [](GlDeviceNonFiniteTest& t) {
         t.bindQuadTexture(D3DTADDRESS_WRAP);
         t.textureStage();
         t.device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
         t.begin(kClear);
         const float tex[4] = {0, 0, 0, 0};
         t.drawScreen(tex);
         EXPECT_EQ(kRed, t.centre());
       }},
      // cmp keeps the pixel (texkill of 1s); the first texldb's bias is
      // rcp(0), the second's coordinates the cube's colour times it.
      {"a texldb chain on a cube after texkill of a cmp",
       [](GlDeviceNonFiniteTest& t) {
         t.bindYellowCube();
         t.device->SetVertexShader(t.passThrough());
         t.device->SetPixelShader(t.pixelShader(
             "ps_2_0\ndcl t0\ndcl_cube s0\ndef c0, -1, 1, 0, 0.5\n"
             "cmp r0, t0, c0.y, c0.x\ntexkill r0\nrcp r0.w, c0.z\ntexldb r1, r0, s0\n"
             "rcp r3, c0.z\nmul r2, r1, r3\ntexldb r4, r2, s0\nmov oC0, r4\n"));
         t.begin(kClear);
         const float tex[4] = {0.5f, 0.5f, 0.5f, 1};
         t.drawScreen(tex);
         EXPECT_EQ(kYellow, t.centre());
       }},
      // A position of NaN is the origin with w 0 for every vertex, one of
      // +infinity (2^64, 2^64, 2^64, 2^64) the same point for every vertex:
      // neither has an area to draw, and the next draw draws.
      {"positions that are not numbers or infinite",
       [](GlDeviceNonFiniteTest& t) {
         IDirect3DPixelShader9* magenta =
             t.pixelShader("ps_2_0\ndef c0, 1, 0, 1, 1\nmov oC0, c0\n");
         t.begin(kClear);
         t.device->SetPixelShader(magenta);
         const float tex[4] = {0, 0, 0, 1};
         for (const char* position : {"mul oPos, r1, r0.x", "mov oPos, r0.x"}) {
           t.device->SetVertexShader(t.positionShader(position));
           t.drawScreen(tex);
         }
         EXPECT_EQ(kClear, t.centre());
         t.begin(kClear);
         t.device->SetVertexShader(t.passThrough());
         t.drawScreen(tex);
         EXPECT_EQ(kMagenta, t.centre());
       }},
      // Magenta at a depth of NaN (0) is not covered by green at 0.5; at
      // -infinity (0) neither; at +infinity (1) it is.
      {"depths that are not numbers or infinite",
       [](GlDeviceNonFiniteTest& t) {
         t.depthTest();
         t.device->SetVertexShader(t.passThrough());
         const float tex[4] = {0, 0, 0, 1};
         const std::pair<const char*, uint32_t> depths[] = {{"mov oDepth, r1.x", kMagenta},
                                                            {"mov oDepth, r2.x", kMagenta},
                                                            {"mov oDepth, r0.x", kGreen}};
         for (const auto& [depth, expected] : depths) {
           SCOPED_TRACE(depth);
           t.begin(kClear);
           t.device->SetPixelShader(t.depthShader(depth));
           t.drawScreen(tex);
           t.drawGreenOver(0.5f);
           EXPECT_EQ(expected, t.centre());
         }
       }},
  };
  return cases;
}

TEST_F(GlDeviceNonFiniteTest, BodiesMakingValuesThatAreNotFiniteDrawWithoutEndingTheProcess) {
  if (const char* name = testChildArgument()) {
    for (const NonFiniteCase& c : cases()) {
      if (c.name == std::string(name)) {
        c.draw(*this);
        return;
      }
    }
    FAIL() << "no case " << name;
  }
  for (const NonFiniteCase& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(childPassed(runTestInChild(c.name, std::chrono::seconds(120))));
  }
}

// The programs made without the guards (for weighing them) are kept apart
// from the guarded ones, and both draw finite values alike: (1.5, 0.5) / 2
// is texel (1, 0) either way.
TEST_F(GlDeviceNonFiniteTest, ProgramsWithoutTheGuardsAreKeptApartAndDrawFiniteValuesAlike) {
  bindQuadTexture(D3DTADDRESS_WRAP);
  device->SetVertexShader(passThrough());
  device->SetPixelShader(pixelShader("ps_2_0\ndcl t0\ndcl_2d s0\ntexldp r0, t0, s0\nmov oC0, r0\n"));
  const float tex[4] = {1.5f, 0.5f, 0, 2};
  const auto frame = [&]() {
    begin(kClear);
    drawScreen(tex);
    return centre();
  };
  EXPECT_EQ(kGreen, frame());
  const uint32_t guarded = gl9().programs().builds();
  gl::test::setNonFiniteGuards(device, false);
  EXPECT_EQ(kGreen, frame());
  EXPECT_EQ(guarded + 1, gl9().programs().builds());
  gl::test::setNonFiniteGuards(device, true);
  EXPECT_EQ(kGreen, frame());
  gl::test::setNonFiniteGuards(device, false);
  EXPECT_EQ(kGreen, frame());
  EXPECT_EQ(guarded + 1, gl9().programs().builds());
  gl::test::setNonFiniteGuards(device, true);
}

}  // namespace gl_device_non_finite_tests
