// The pixels of the OpenGL device's pixel shaders: texld from 2D and cube
// textures on the sampler's own unit, texkill, the fixed-function fog and
// alpha test Direct3D 9 applies after a ps_2_0 program, a draw into an A8
// target, and a value written into a target's alpha alone under the colour
// write mask.
#include "tests/platform/d3d9_gl/face_cube_texture.h"
#include "tests/platform/d3d9_gl/gl_device_shader_fixture.h"

using namespace platform;

namespace {

uint32_t fogState(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

TEST_F(GlDeviceShaderTest, TexldSamplesTheTextureItsSamplerDeclares) {
  IDirect3DTexture9* quadrants =
      texture(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  // Sampler 3, so the texture sits on a unit of its own.
  device->SetTexture(3, quadrants);
  device->SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device->SetSamplerState(3, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  device->SetVertexShader(passThrough());
  device->SetPixelShader(
      pixelShader("ps_2_0\ndcl t0\ndcl_2d s3\ntexld r0, t0, s3\nmov oC0, r0\n"));
  begin(kClear);
  drawClipQuad(-1, -1, 1, 1, 0.5f, 0);
  finish();
  EXPECT_EQ(0xFFFF0000u, pixel(2, 2));
  EXPECT_EQ(0xFF00FF00u, pixel(13, 2));
  EXPECT_EQ(0xFF0000FFu, pixel(2, 13));
  EXPECT_EQ(0xFFFFFFFFu, pixel(13, 13));
}

TEST_F(GlDeviceShaderTest, TexldOnACubeTakesTheFaceOfTheDirection) {
  const uint32_t faces[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                             0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
  IDirect3DCubeTexture9* cube = makeFaceCube(device, faces);
  ASSERT_NE(nullptr, cube);
  owned.push_back(cube);
  device->SetTexture(0, cube);
  // oT0 = c1, the direction.
  device->SetVertexShader(vertexShader("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oT0, c1\n"));
  device->SetPixelShader(
      pixelShader("ps_2_0\ndcl t0\ndcl_cube s0\ntexld r0, t0, s0\nmov oC0, r0\n"));
  struct Case {
    float x, y, z;
    uint32_t face;
  };
  const Case cases[] = {{1, 0.2f, 0.1f, 0}, {-1, 0.1f, 0.2f, 1}, {0.1f, 1, 0.2f, 2},
                        {0.2f, -1, 0.1f, 3}, {0.1f, 0.2f, 1, 4},  {0.2f, 0.1f, -1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    const float direction[4] = {c.x, c.y, c.z, 1};
    device->SetVertexShaderConstantF(1, direction, 1);
    begin(kClear);
    drawClipQuad(-1, -1, 1, 1, 0.5f, 0);
    finish();
    EXPECT_EQ(faces[c.face], pixel(8, 8));
  }
}

TEST_F(GlDeviceShaderTest, TexkillDropsThePixelsWithANegativeCoordinate) {
  device->SetVertexShader(passThrough());
  device->SetPixelShader(
      pixelShader("ps_2_0\ndef c0, 0, 1, 0, 1\ndcl t0\ntexkill t0\nmov oC0, c0\n"));
  begin(kClear);
  // s runs from -1 at x = 0 to 1 at x = 16: negative left of the middle.
  drawClipQuad(-1, -1, 1, 1, 0.5f, 0, -1, 0, 1, 1);
  finish();
  for (uint32_t x : {0u, 3u, 6u}) EXPECT_EQ(kClear, pixel(x, 8)) << x;
  for (uint32_t x : {9u, 12u, 15u}) EXPECT_EQ(0xFF00FF00u, pixel(x, 8)) << x;
}

TEST_F(GlDeviceShaderTest, FogIsAppliedAfterThePixelShader) {
  struct Case {
    const char* what;
    float vertexFog;  // what the shader writes to oFog
    uint32_t tableMode;
    float z;
    double factor;  // of the shader's colour against the fog colour
  };
  const Case cases[] = {
      {"vertex fog from oFog", 0.25f, D3DFOG_NONE, 0.5f, 0.25},
      {"linear table fog from the depth", 1.0f, D3DFOG_LINEAR, 0.5f, 0.5},
      {"table fog nearer its end", 1.0f, D3DFOG_LINEAR, 0.75f, 0.25},
  };
  // oFog = c2.x; the pixel shader writes the colour.
  device->SetVertexShader(vertexShader(
      "vs_2_0\n"
      "dcl_position v0\n"
      "dcl_color v1\n"
      "mov oPos, v0\n"
      "mov oD0, v1\n"
      "mov oFog, c2.x\n"));
  device->SetPixelShader(colourPixels());
  device->SetRenderState(D3DRS_FOGENABLE, 1);
  device->SetRenderState(D3DRS_FOGCOLOR, 0x0000FF00u);
  device->SetRenderState(D3DRS_FOGSTART, fogState(0.0f));
  device->SetRenderState(D3DRS_FOGEND, fogState(1.0f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float fog[4] = {c.vertexFog, 0, 0, 0};
    device->SetVertexShaderConstantF(2, fog, 1);
    device->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode);
    begin(kClear);
    drawClipQuad(-1, -1, 1, 1, c.z, 0xFFFF0000u);
    finish();
    EXPECT_TRUE(nearColour(pixel(8, 8), argb(1, c.factor, 1 - c.factor, 0)));
  }
}

TEST_F(GlDeviceShaderTest, AlphaTestComparesThePixelShadersAlphaAsItsByte) {
  struct Case {
    uint32_t func;
    bool drawn;
  };
  // An alpha of 128 / 255 against a reference of 128.
  const Case cases[] = {{D3DCMP_GREATER, false}, {D3DCMP_GREATEREQUAL, true},
                        {D3DCMP_LESS, false},    {D3DCMP_EQUAL, true},
                        {D3DCMP_NOTEQUAL, false}, {D3DCMP_LESSEQUAL, true}};
  device->SetVertexShader(passThrough());
  device->SetPixelShader(pixelShader("ps_2_0\nmov oC0, c0\n"));
  const float colour[4] = {0, 1, 0, 128 / 255.0f};
  device->SetPixelShaderConstantF(0, colour, 1);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  device->SetRenderState(D3DRS_ALPHAREF, 128);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.func);
    device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    begin(kClear);
    drawClipQuad(-1, -1, 1, 1, 0.5f, 0);
    finish();
    EXPECT_EQ(c.drawn ? 0xFF00FF00u : kClear, pixel(8, 8));
  }
}

class GlDeviceShaderTargetTest : public GlDeviceShaderTest {
 protected:
  IDirect3DSurface9* target(D3DFORMAT format) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, format,
                                    D3DPOOL_DEFAULT, &t, nullptr),
              D3D_OK);
    if (!t) return nullptr;
    owned.push_back(t);
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
    owned.push_back(s);
    return s;
  }
  // The bytes of an A8 target.
  std::vector<uint8_t> alphaBytes(IDirect3DSurface9* from) {
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8, D3DPOOL_SYSTEMMEM,
                                                  &copy, nullptr),
              D3D_OK);
    if (!copy) return {};
    owned.push_back(copy);
    EXPECT_EQ(device->GetRenderTargetData(from, copy), D3D_OK);
    D3DLOCKED_RECT locked;
    if (copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return {};
    std::vector<uint8_t> out(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
      std::memcpy(&out[y * kWidth], static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                  kWidth);
    }
    copy->UnlockRect();
    return out;
  }
  // oC0 = c0.
  void drawConstant(float r, float g, float b, float a, float x1 = -1, float x2 = 1) {
    const float colour[4] = {r, g, b, a};
    device->SetPixelShaderConstantF(0, colour, 1);
    drawClipQuad(x1, -1, x2, 1, 0.5f, 0);
  }
};

TEST_F(GlDeviceShaderTargetTest, ADrawIntoAnA8TargetKeepsTheAlpha) {
  IDirect3DSurface9* shadow = target(D3DFMT_A8);
  ASSERT_NE(nullptr, shadow);
  device->SetVertexShader(passThrough());
  device->SetPixelShader(pixelShader("ps_2_0\nmov oC0, c0\n"));
  ASSERT_EQ(device->SetRenderTarget(0, shadow), D3D_OK);
  // The clear's alpha is what the target holds.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x10FFFFFFu, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // Left half: alpha 0.25 (64 of 255) under a red the target cannot keep.
  drawConstant(1, 0, 0, 0.25f, -1, 0);
  // Right half: alpha 1, but alpha writes are off.
  device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED |
                                                     D3DCOLORWRITEENABLE_GREEN |
                                                     D3DCOLORWRITEENABLE_BLUE);
  drawConstant(1, 1, 1, 1, 0, 1);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  const std::vector<uint8_t> bytes = alphaBytes(shadow);
  ASSERT_EQ(bytes.size(), size_t(kWidth) * kHeight);
  EXPECT_NEAR(64, bytes[8 * kWidth + 3], 1);
  EXPECT_EQ(0x10, bytes[8 * kWidth + 12]);
}

TEST_F(GlDeviceShaderTargetTest, DepthWrittenIntoAlphaUnderTheColourWriteMask) {
  IDirect3DSurface9* scene = target(D3DFMT_A8R8G8B8);
  ASSERT_NE(nullptr, scene);
  ASSERT_EQ(device->SetRenderTarget(0, scene), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // The colour pass writes the colour alone.
  device->SetVertexShader(passThrough());
  device->SetPixelShader(pixelShader("ps_2_0\nmov oC0, c0\n"));
  device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED |
                                                     D3DCOLORWRITEENABLE_GREEN |
                                                     D3DCOLORWRITEENABLE_BLUE);
  drawConstant(0.2f, 0.4f, 0.6f, 1);
  // The depth pass writes the depth (the vertex's z, handed on as oT0)
  // into alpha alone.
  device->SetVertexShader(vertexShader("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oT0, v0.z\n"));
  device->SetPixelShader(pixelShader("ps_2_0\ndcl t0\nmov oC0, t0\n"));
  device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_ALPHA);
  drawClipQuad(-1, -1, 1, 1, 0.75f, 0);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  const std::vector<uint32_t> pixels = readBack(scene, kWidth, kHeight, D3DFMT_A8R8G8B8);
  ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
  EXPECT_TRUE(nearColour(pixels[8 * kWidth + 8], argb(0.75, 0.2, 0.4, 0.6)));
}

}  // namespace
