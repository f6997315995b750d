// The OpenGL device's shader programs: the three pairings Direct3D 9
// accepts (a vertex and a pixel shader, a pixel shader over fixed-function
// vertices, a vertex shader over the fixed-function stages), flat shading
// through them, one translation per body, and the switch that reports
// shader model 2.0 or a fixed-function device.
#include <cstdlib>
#include <cstring>

#include "tests/platform/d3d9_gl/gl_device_shader_fixture.h"

using namespace platform;

namespace {

TEST_F(GlDeviceShaderTest, VertexAndPixelShaderDrawWhereDirect3DPutsThePixels) {
  device->SetVertexShader(passThrough());
  device->SetPixelShader(colourPixels());
  begin(kClear);
  // Clip x -1..-0.5625 is screen x 0..3.5 and y 0..1 rows 0..8: Direct3D's
  // pixel centres lie on integers, so columns 0..3 and rows 0..7 are in.
  drawClipQuad(-1.0f, 0.0f, -0.5625f, 1.0f, 0.5f, 0xFF336699u);
  finish();
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t expected = x <= 3 && y <= 7 ? 0xFF336699u : kClear;
      EXPECT_EQ(expected, pixel(x, y)) << x << ", " << y;
    }
  }
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(GlDeviceShaderTest, PixelShaderReadsWhatFixedFunctionVertexProcessingMakes) {
  // r0 = the colour, then its x and y from the coordinate set.
  device->SetPixelShader(pixelShader(
      "ps_2_0\n"
      "dcl v0\n"
      "dcl t0\n"
      "mov r0, v0\n"
      "mov r0.xy, t0\n"
      "mov oC0, r0\n"));
  begin(kClear);
  drawRect(0, 0, 16, 16, 0.5f, 0xFF0000FFu);
  finish();
  // A pre-transformed quad from x 0 to 16: the pixel centred on x = i has
  // u = i / 16 (and v = j / 16).
  for (uint32_t y = 0; y < kHeight; y += 5) {
    for (uint32_t x = 0; x < kWidth; x += 3) {
      EXPECT_TRUE(nearColour(pixel(x, y), argb(1, x / 16.0, y / 16.0, 1))) << x << ", " << y;
    }
  }
}

TEST_F(GlDeviceShaderTest, VertexShaderFeedsTheFixedFunctionStages) {
  IDirect3DTexture9* quadrants =
      texture(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  device->SetTexture(0, quadrants);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetVertexShader(passThrough());
  begin(kClear);
  drawClipQuad(-1, -1, 1, 1, 0.5f, 0xFF808080u);
  finish();
  // Each quadrant's texel times the diffuse colour 0x80 / 255.
  struct Case {
    uint32_t x, y, expected;
  };
  const Case cases[] = {{2, 2, 0xFF800000u}, {13, 2, 0xFF008000u}, {2, 13, 0xFF000080u},
                        {13, 13, 0xFF808080u}};
  for (const Case& c : cases) {
    EXPECT_TRUE(nearColour(pixel(c.x, c.y), c.expected)) << c.x << ", " << c.y;
  }
}

TEST_F(GlDeviceShaderTest, FlatShadingTakesTheFirstVertexInEveryPairing) {
  struct Case {
    const char* what;
    bool vertexShader;
    bool pixelShader;
  };
  const Case cases[] = {{"vertex and pixel shader", true, true},
                        {"pixel shader over fixed function", false, true},
                        {"vertex shader over the stages", true, false}};
  IDirect3DVertexShader9* vs = passThrough();
  IDirect3DPixelShader9* ps = colourPixels();
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device->SetVertexShader(c.vertexShader ? vs : nullptr);
    device->SetPixelShader(c.pixelShader ? ps : nullptr);
    begin(kClear);
    // One triangle over the whole target (and more), its vertices red,
    // green and blue.
    if (c.vertexShader) {
      const ClipVertex tri[3] = {{-1, 1, 0.5f, 1, 0xFFFF0000u, 0, 0, 0, 1},
                                 {3, 1, 0.5f, 1, 0xFF00FF00u, 0, 0, 0, 1},
                                 {-1, -3, 0.5f, 1, 0xFF0000FFu, 0, 0, 0, 1}};
      void* data = nullptr;
      ASSERT_EQ(buffer->Lock(0, sizeof tri, &data, D3DLOCK_DISCARD), D3D_OK);
      std::memcpy(data, tri, sizeof tri);
      buffer->Unlock();
      device->SetVertexDeclaration(clipDeclaration);
      device->SetStreamSource(0, buffer, 0, sizeof(ClipVertex));
    } else {
      const RhwVertex tri[3] = {{0, 0, 0.5f, 1, 0xFFFF0000u, 0, 0},
                                {32, 0, 0.5f, 1, 0xFF00FF00u, 0, 0},
                                {0, 32, 0.5f, 1, 0xFF0000FFu, 0, 0}};
      void* data = nullptr;
      ASSERT_EQ(buffer->Lock(0, sizeof tri, &data, D3DLOCK_DISCARD), D3D_OK);
      std::memcpy(data, tri, sizeof tri);
      buffer->Unlock();
      device->SetVertexDeclaration(rhwDeclaration);
      device->SetStreamSource(0, buffer, 0, sizeof(RhwVertex));
    }
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    finish();
    EXPECT_EQ(0xFFFF0000u, pixel(1, 1));
    EXPECT_EQ(0xFFFF0000u, pixel(14, 1));
    EXPECT_EQ(0xFFFF0000u, pixel(1, 14));
  }
}

TEST_F(GlDeviceShaderTest, ObjectsOfTheSameBytesShareOneTranslationAndOneProgram) {
  const uint32_t before = gl9().shaderTranslations();
  IDirect3DPixelShader9* first = colourPixels();
  IDirect3DPixelShader9* second = colourPixels();
  EXPECT_EQ(before + 1, gl9().shaderTranslations());
  device->SetVertexShader(passThrough());
  begin(kClear);
  device->SetPixelShader(first);
  drawClipQuad(-1, -1, 0, 1, 0.5f, 0xFF112233u);
  const uint32_t builds = gl9().programs().builds();
  device->SetPixelShader(second);
  drawClipQuad(0, -1, 1, 1, 0.5f, 0xFF445566u);
  EXPECT_EQ(builds, gl9().programs().builds());
  finish();
  EXPECT_EQ(0xFF112233u, pixel(2, 8));
  EXPECT_EQ(0xFF445566u, pixel(13, 8));
}

TEST_F(GlDeviceShaderTest, AProgramGlRefusesIsReportedOnceWithItsListingAndItsDrawsRefused) {
  device->SetVertexShader(passThrough());
  device->SetPixelShader(colourPixels());
  // A translator fault: GLSL that does not compile, with the bodies'
  // listing for the report.
  gl9().programs().setShaderSource([](const gl::ProgramKey&) {
    gl::ProgramSource broken;
    broken.vertex = "#version 330 core\nvoid main() { gl_Position = undeclared; }\n";
    broken.fragment = "#version 330 core\nvoid main() {}\n";
    broken.listing = "vs_2_0\n  mov 02000001 c00f0000 90e40000";
    return broken;
  });
  begin(kClear);
  device->SetVertexDeclaration(clipDeclaration);
  device->SetStreamSource(0, buffer, 0, sizeof(ClipVertex));
  reports.clear();
  EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
  ASSERT_EQ(1u, reports.size());
  EXPECT_NE(std::string::npos, reports[0].find("did not compile")) << reports[0];
  EXPECT_NE(std::string::npos, reports[0].find("mov 02000001 c00f0000 90e40000")) << reports[0];
  EXPECT_NE(std::string::npos, reports[0].find("undeclared")) << reports[0];
  // The device goes on: a fixed-function draw still draws.
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
  drawRect(0, 0, 16, 16, 0.5f, 0xFF204060u);
  finish();
  EXPECT_EQ(0xFF204060u, pixel(8, 8));
}

TEST_F(GlDeviceShaderTest, AFailedTranslationIsReportedWithTheBodiesDisassembly) {
  // Bodies the reader takes, whose program is made to fail as a
  // translator fault would: the device's own source with a broken line.
  device->SetVertexShader(passThrough());
  device->SetPixelShader(pixelShader("ps_2_0\ndcl v0\ndef c3, 0.5, 1, 0, 2\n"
                                     "mul r0, v0, c3.x\nmov r0.w, c3.y\nmov oC0, r0\n"));
  const gl::ProgramCache::SourceFunction real = gl9().programs().shaderSource();
  ASSERT_TRUE(real);
  gl9().programs().setShaderSource([real](const gl::ProgramKey& key) {
    gl::ProgramSource source = real(key);
    source.fragment += "\nvoid broken() { notDeclaredAnywhere = 1.0; }\n";
    return source;
  });
  begin(kClear);
  const ClipVertex quad[4] = {{-1, 1, 0.5f, 1, 0xFF808080u, 0, 0, 0, 1},
                              {1, 1, 0.5f, 1, 0xFF808080u, 1, 0, 0, 1},
                              {-1, -1, 0.5f, 1, 0xFF808080u, 0, 1, 0, 1},
                              {1, -1, 0.5f, 1, 0xFF808080u, 1, 1, 0, 1}};
  void* data = nullptr;
  ASSERT_EQ(D3D_OK, buffer->Lock(0, sizeof quad, &data, D3DLOCK_DISCARD));
  std::memcpy(data, quad, sizeof quad);
  buffer->Unlock();
  device->SetVertexDeclaration(clipDeclaration);
  device->SetStreamSource(0, buffer, 0, sizeof(ClipVertex));
  reports.clear();
  EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
  finish();
  ASSERT_EQ(1u, reports.size());
  const std::string& report = reports[0];
  EXPECT_NE(std::string::npos, report.find("did not compile")) << report;
  // Both bodies as assembly text, each statement on its line.
  for (const char* line : {"vs_2_0\n", "dcl_position v0\n", "mov oPos, v0\n", "mov oT0, v2\n",
                           "ps_2_0\n", "def c3, 0.5, 1, 0, 2\n", "mul r0, v0, c3.x\n", "mov r0.w, c3.y\n",
                           "mov oC0, r0\n"}) {
    EXPECT_NE(std::string::npos, report.find(line)) << line << " in " << report;
  }
  // GL's log names what it refused.
  EXPECT_NE(std::string::npos, report.find("notDeclaredAnywhere")) << report;
  // Nothing was drawn.
  EXPECT_EQ(kClear, pixel(8, 8));
  // With the device's source back a new pairing of the same bodies draws.
  gl9().programs().setShaderSource(real);
  gl9().programs().clear();
  begin(kClear);
  drawClipQuad(-1, -1, 1, 1, 0.5f, 0xFF808080u);
  finish();
  EXPECT_EQ(0xFF404040u, pixel(8, 8));
}

// The switch between a shader model 2.0 device and a fixed-function one:
// the test interface decides when it says, else ENGINE_D3D9_SHADERS, whose
// "0" alone keeps the fixed-function device.
TEST_F(GlDeviceShaderTest, CapsReportShaderModelTwoOnlyWhenShadersAreOn) {
  struct Case {
    const char* what;
    int script;
    const char* environment;  // null: unset
    bool on;
  };
  const Case cases[] = {
      {"nothing said", -1, nullptr, true},
      {"the environment asks", -1, "1", true},
      {"the environment says something else", -1, "yes", true},
      {"the environment refuses", -1, "0", false},
      {"the test interface over the environment", 1, "0", true},
      {"the test interface refuses", 0, "1", false},
  };
  const char* kept = std::getenv("ENGINE_D3D9_SHADERS");
  const std::string keptValue = kept ? kept : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::d3d9Script().openGLShaders = c.script;
    if (c.environment) {
      ::setenv("ENGINE_D3D9_SHADERS", c.environment, 1);
    } else {
      ::unsetenv("ENGINE_D3D9_SHADERS");
    }
    D3DCAPS9 caps;
    ASSERT_EQ(gl->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    if (!c.on) {
      EXPECT_EQ(0u, caps.VertexShaderVersion);
      EXPECT_EQ(0u, caps.PixelShaderVersion);
      EXPECT_EQ(0u, caps.MaxVertexShaderConst);
      continue;
    }
    EXPECT_EQ(0xFFFE0200u, caps.VertexShaderVersion);
    EXPECT_EQ(0xFFFF0200u, caps.PixelShaderVersion);
    EXPECT_EQ(256u, caps.MaxVertexShaderConst);
    // The least a 2.0 card offers: 12 temporaries, static flow control one
    // deep in vertex shaders, none dynamic, 96 pixel instruction slots.
    EXPECT_EQ(0u, caps.VS20Caps.Caps);
    EXPECT_EQ(0, caps.VS20Caps.DynamicFlowControlDepth);
    EXPECT_EQ(12, caps.VS20Caps.NumTemps);
    EXPECT_EQ(1, caps.VS20Caps.StaticFlowControlDepth);
    EXPECT_EQ(0u, caps.PS20Caps.Caps);
    EXPECT_EQ(0, caps.PS20Caps.DynamicFlowControlDepth);
    EXPECT_EQ(12, caps.PS20Caps.NumTemps);
    EXPECT_EQ(0, caps.PS20Caps.StaticFlowControlDepth);
    EXPECT_EQ(96, caps.PS20Caps.NumInstructionSlots);
    EXPECT_GE(caps.PixelShader1xMaxValue, 1.0f);
    EXPECT_NE(0u, caps.DeclTypes & D3DDTCAPS_UBYTE4);
  }
  if (kept) {
    ::setenv("ENGINE_D3D9_SHADERS", keptValue.c_str(), 1);
  } else {
    ::unsetenv("ENGINE_D3D9_SHADERS");
  }
}

}  // namespace
