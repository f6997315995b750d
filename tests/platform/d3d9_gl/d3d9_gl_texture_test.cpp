// The OpenGL device's textures and targets against Direct3D 9's rules: the
// texture-stage operations and arguments, address modes, a DXT1 texture
// against the D3DX decode, render-target read-back, refused formats and
// the fixed-function program cache.
#include "platform/d3dx9/dxt_codec.h"
#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"

using namespace platform;

namespace {

double channel(uint32_t c, int shift) { return double((c >> shift) & 0xFF) / 255.0; }

}  // namespace

TEST_F(D3D9GlTest, TextureStageOperationsFollowTheirFormulas) {
  const uint32_t t = 0x40C08020u;  // texture: a .25, r .75, g .5, b .125
  const uint32_t d = 0xC0408080u;  // diffuse
  const uint32_t f = 0x80FF2040u;  // texture factor
  device->SetTexture(0, texture(1, 1, {t}));
  device->SetRenderState(D3DRS_TEXTUREFACTOR, f);
  auto mix = [](uint32_t x, uint32_t y, double k, int s) {
    return channel(x, s) * k + channel(y, s) * (1 - k);
  };
  const double ta = channel(t, 24);
  struct Case {
    uint32_t op, arg1, arg2;
    double r, g, b;
  } cases[] = {
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, channel(t, 16), channel(t, 8), channel(t, 0)},
      {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, channel(d, 16), channel(d, 8), channel(d, 0)},
      {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, channel(t, 16) * channel(d, 16),
       channel(t, 8) * channel(d, 8), channel(t, 0) * channel(d, 0)},
      {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 2 * channel(t, 16) * channel(d, 16),
       2 * channel(t, 8) * channel(d, 8), 2 * channel(t, 0) * channel(d, 0)},
      {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, channel(t, 16) + channel(d, 16),
       channel(t, 8) + channel(d, 8), channel(t, 0) + channel(d, 0)},
      {D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, mix(t, d, ta, 16),
       mix(t, d, ta, 8), mix(t, d, ta, 0)},
      {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, channel(t, 16) * channel(f, 16),
       channel(t, 8) * channel(f, 8), channel(t, 0) * channel(f, 0)},
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, 1 - channel(t, 16),
       1 - channel(t, 8), 1 - channel(t, 0)},
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE, ta, ta, ta},
      {D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE, channel(d, 16), channel(d, 8),
       channel(d, 0)},
      // Stage 0 disabled: the diffuse colour.
      {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_TEXTURE, channel(d, 16), channel(d, 8), channel(d, 0)},
  };
  for (const Case& c : cases) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    begin();
    drawRect(0, 0, 16, 16, 0.5f, d);
    finish();
    EXPECT_TRUE(nearColour(pixel(5, 5), argb(1, c.r, c.g, c.b))) << c.op << " " << c.arg1;
  }
}

TEST_F(D3D9GlTest, SecondStageReadsTheFirstStageResult) {
  device->SetTexture(0, texture(1, 1, {0xFF808080u}));
  device->SetTexture(1, texture(1, 1, {0xFF4080FFu}));
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
  begin();
  drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu);
  finish();
  const double h = 128.0 / 255.0;
  EXPECT_TRUE(nearColour(pixel(5, 5), argb(1, h * 64 / 255, h * 128 / 255, h)));
}

TEST_F(D3D9GlTest, AddressModesPlaceTexelsOutsideTheUnitRange) {
  // Two texels, black then white; point sampling; u runs from -1 to 3 over
  // 16 pixels, so pixel i samples u = -1 + (i + 0.5) / 4.
  device->SetTexture(0, texture(2, 1, {0xFF000000u, 0xFFFFFFFFu}));
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFFFF0000u);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  const uint32_t K = 0xFF000000u, W = 0xFFFFFFFFu, R = 0xFFFF0000u;
  auto expected = [&](D3DTEXTUREADDRESS mode, int i) {
    const double u = -1.0 + (i + 0.5) / 4.0;
    double x = u * 2;  // texel coordinate
    int texel;
    switch (mode) {
      case D3DTADDRESS_WRAP: texel = int(std::floor(x)) & 1; break;
      case D3DTADDRESS_CLAMP: texel = x < 1 ? 0 : 1; break;
      case D3DTADDRESS_MIRROR: {
        const int k = int(std::floor(x));
        const int period = ((k % 4) + 4) % 4;  // 0 1 | 1 0 mirrored
        texel = period == 0 || period == 3 ? 0 : 1;
        break;
      }
      default:
        if (u < 0 || u >= 1) return R;
        texel = x < 1 ? 0 : 1;
    }
    return texel ? W : K;
  };
  for (D3DTEXTUREADDRESS mode :
       {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR, D3DTADDRESS_BORDER}) {
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, mode);
    begin();
    drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu, -1, 0, 3, 1);
    finish();
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(pixel(uint32_t(i), 4), expected(mode, i)) << "mode " << mode << " pixel " << i;
    }
  }
}

TEST_F(D3D9GlTest, Dxt1TextureMatchesTheD3DXDecode) {
  // One block: two 565 end points and a pattern using all four indices.
  const uint8_t block[8] = {0x1F, 0xF8, 0xE0, 0x07, 0xE4, 0x1B, 0x4E, 0xB1};
  uint32_t decoded[16];
  d3dx::decodeDxtBlock(D3DFMT_DXT1, block, decoded);
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  owned.push_back(t);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 8);
  std::memcpy(locked.pBits, block, 8);
  ASSERT_EQ(t->UnlockRect(0), D3D_OK);
  device->SetTexture(0, t);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  begin();
  // Texel centres on pixel centres: corners half a pixel out.
  drawRect(-0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0xFFFFFFFFu);
  finish();
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      EXPECT_TRUE(nearColour(pixel(x, y), decoded[y * 4 + x] | 0xFF000000u)) << x << "," << y;
    }
  }
}

TEST_F(D3D9GlTest, RenderTargetIsReadBackThroughGetRenderTargetData) {
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                  D3DPOOL_DEFAULT, &target, nullptr),
            D3D_OK);
  owned.push_back(target);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
  owned.push_back(level);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
  D3DVIEWPORT9 vp;
  ASSERT_EQ(device->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.Width, 8u);
  EXPECT_EQ(vp.Height, 4u);
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
  owned.push_back(depth);
  ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x11223344u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // Untextured, the vertex alpha is drawn only when the stage takes it.
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  drawRect(4, 0, 8, 2, 0.5f, 0x80FF8000u);  // top-right quarter
  ASSERT_EQ(device->EndScene(), D3D_OK);
  const std::vector<uint32_t> pixels = readBack(level, 8, 4, D3DFMT_A8R8G8B8);
  ASSERT_EQ(pixels.size(), 32u);
  auto at = [&](int x, int y) { return pixels[size_t(y) * 8 + x]; };
  EXPECT_EQ(at(0, 0), 0x11223344u);
  EXPECT_EQ(at(4, 0), 0x80FF8000u);
  EXPECT_EQ(at(7, 1), 0x80FF8000u);
  EXPECT_EQ(at(7, 2), 0x11223344u);
  EXPECT_EQ(at(3, 1), 0x11223344u);
  D3DLOCKED_RECT locked;
  // A copy of another size or pool is refused, and so is a lock of the
  // render target itself.
  IDirect3DSurface9* small = plainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(device->GetRenderTargetData(level, small), D3DERR_INVALIDCALL);
  EXPECT_EQ(level->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
  // The render target as a texture: sampled into the back buffer, stretched.
  ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
  ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
  back->Release();
  device->SetTexture(0, target);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  begin();
  drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu);
  finish();
  EXPECT_EQ(pixel(12, 1), 0xFFFF8000u);  // texel (6, 0)
  EXPECT_EQ(pixel(2, 12), 0xFF223344u);  // texel (1, 3)
}

TEST_F(D3D9GlTest, StretchRectScalesBetweenSurfaces) {
  IDirect3DSurface9* source = plainSurface(2, 2, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                           {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  ASSERT_NE(source, nullptr);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  owned.push_back(back);
  ASSERT_EQ(device->StretchRect(source, nullptr, back, nullptr, D3DTEXF_POINT), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(pixel(3, 3), 0xFFFF0000u);
  EXPECT_EQ(pixel(12, 3), 0xFF00FF00u);
  EXPECT_EQ(pixel(3, 12), 0xFF0000FFu);
  EXPECT_EQ(pixel(12, 12), 0xFFFFFFFFu);
  const RECT outside{0, 0, 3, 3};
  EXPECT_EQ(device->StretchRect(source, &outside, back, nullptr, D3DTEXF_POINT),
            D3DERR_INVALIDCALL);
}

TEST_F(D3D9GlTest, FormatsTheDeviceCannotHonourAreRefused) {
  IDirect3DTexture9* t = nullptr;
  EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &t, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT, &t,
                                  nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(gl->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                  D3DRTYPE_TEXTURE, D3DFMT_DXT5),
            D3DERR_NOTAVAILABLE);
  // Every format the engine creates is made.
  for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5,
                      D3DFMT_A4R4G4B4, D3DFMT_L8, D3DFMT_A8L8, D3DFMT_A8, D3DFMT_L16,
                      D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_R16F, D3DFMT_G16R16F,
                      D3DFMT_A16B16G16R16F, D3DFMT_R32F, D3DFMT_A32B32G32R32F}) {
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, f, D3DPOOL_MANAGED, &t, nullptr), D3D_OK) << f;
    EXPECT_EQ(t->GetLevelCount(), 4u);
    t->Release();
  }
}

TEST_F(D3D9GlTest, LuminanceAndAlphaFormatsGiveTheirChannels) {
  struct Case {
    D3DFORMAT format;
    std::vector<uint8_t> bytes;
    uint32_t expected;
  } cases[] = {{D3DFMT_L8, {0x40}, 0xFF404040u},
               {D3DFMT_A8L8, {0x40, 0x80}, 0x80404040u},
               {D3DFMT_A8, {0x80}, 0x80000000u},
               {D3DFMT_R5G6B5, {0xE0, 0x07}, 0xFF00FF00u},
               {D3DFMT_A4R4G4B4, {0x0F, 0xF0}, 0xFF0000FFu}};
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  for (const Case& c : cases) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    std::memcpy(locked.pBits, c.bytes.data(), c.bytes.size());
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    device->SetTexture(0, t);
    t->Release();
    // The alpha shows through blending onto white: colour * a + (1 - a).
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    begin(0xFFFFFFFFu);
    drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu);
    finish();
    const double a = channel(c.expected, 24);
    EXPECT_TRUE(nearColour(pixel(4, 4), argb(1, channel(c.expected, 16) * a + 1 - a,
                                            channel(c.expected, 8) * a + 1 - a,
                                            channel(c.expected, 0) * a + 1 - a)))
        << c.format;
  }
  device->SetTexture(0, nullptr);
}

TEST_F(D3D9GlTest, ProgramsAreBuiltOncePerKey) {
  auto* d = static_cast<gl::Device9*>(device);
  begin();
  drawRect(0, 0, 4, 4, 0.5f, 0xFFFFFFFFu);
  const uint32_t first = d->programs().builds();
  // Values that only feed uniforms do not make a new program.
  device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF123456u);
  device->SetRenderState(D3DRS_ALPHAREF, 7);
  drawRect(4, 4, 8, 8, 0.5f, 0xFF00FF00u);
  EXPECT_EQ(d->programs().builds(), first);
  // A state in the key does, once.
  device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  drawRect(0, 0, 4, 4, 0.5f, 0xFFFFFFFFu);
  drawRect(0, 0, 4, 4, 0.5f, 0xFFFFFFFFu);
  EXPECT_EQ(d->programs().builds(), first + 1);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  drawRect(0, 0, 4, 4, 0.5f, 0xFFFFFFFFu);
  EXPECT_EQ(d->programs().builds(), first + 1);
  finish();
}

TEST_F(D3D9GlTest, AdapterNamesTheRendererAndReportsNoShaders) {
  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(gl->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_NE(std::string(id.Description).find("llvmpipe"), std::string::npos) << id.Description;
  D3DCAPS9 caps;
  ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
  EXPECT_EQ(caps.VertexShaderVersion, 0u);
  EXPECT_EQ(caps.PixelShaderVersion, 0u);
}

TEST_F(D3D9GlTest, LostDeviceAnswersAsDirect3DDoes) {
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  gl::test::loseDevices();
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
}

TEST(D3D9GlNoContext, DeviceCreationFailsAsDirect3DWould) {
  IDirect3D9* d3d = new gl::Direct3D9(nullptr, "no driver");
  D3DPRESENT_PARAMETERS p;
  p.BackBufferWidth = 8;
  p.BackBufferHeight = 8;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.Windowed = 1;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &device), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(device, nullptr);
  d3d->Release();
}
