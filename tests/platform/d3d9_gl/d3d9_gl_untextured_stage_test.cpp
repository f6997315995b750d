// The OpenGL device's fixed-function stages with no texture bound, each
// case on a device of its own, on the fixed-function device and on the one
// that runs shader programs: the default stage 0 (whose alpha is the
// texture's) under the alpha test, with the reference alone set after each
// clear; source and destination alpha blending through SELECTARG1 of the
// absent texture and of the diffuse colour, into a back buffer with alpha
// and a render-target texture without, that texture then drawn; and a
// later stage that reads its absent texture. Pixels follow Direct3D 9: an
// operation that reads the texture of a stage without one gives the
// current colour (at stage 0 the diffuse one).
#include "tests/platform/d3d9/d3d9_untextured_cases.h"
#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"

using namespace platform;
using untextured_cases::AlphaCase;

namespace gl_untextured {

struct Device {
  const char* name;
  int shaderPrograms;
};

const Device kDevices[] = {{"FixedFunctionDevice", 0}, {"ShaderDevice", 1}};

std::string deviceName(const Device& d) { return d.name; }

class UntexturedStageTest : public D3D9GlTest {
 protected:
  void setUpDevice(const Device& d, D3DFORMAT format) {
    shaderPrograms = d.shaderPrograms;
    backBufferFormat = format;
    D3D9GlTest::SetUp();
  }

  IDirect3DSurface9* backBuffer() {
    IDirect3DSurface9* back = nullptr;
    EXPECT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    if (back) owned.push_back(back);
    return back;
  }

  // The colour bytes of the pixel (x, y) of a target of `width` pixels a row.
  uint32_t colourAt(IDirect3DSurface9* target, uint32_t width, uint32_t height, D3DFORMAT format,
                    uint32_t x, uint32_t y) {
    const std::vector<uint32_t> pixels = readBack(target, width, height, format);
    EXPECT_EQ(pixels.size(), size_t(width) * height);
    return pixels.empty() ? 0xDEADBEEFu : pixels[size_t(y) * width + x] & 0xFFFFFFu;
  }
};

// The alpha test: a quad of alpha 0x80 through the default stage 0 with no
// texture, a reference of 144, 128 and 112 each set alone after a clear to
// red. The quad is green where its alpha passes.
class UntexturedAlphaTestTest : public UntexturedStageTest,
                                public ::testing::WithParamInterface<std::tuple<Device, AlphaCase>> {
 protected:
  void SetUp() override { setUpDevice(std::get<0>(GetParam()), D3DFMT_X8R8G8B8); }
};

TEST_P(UntexturedAlphaTestTest, EachReferenceSetAloneAfterAClearJudgesTheVertexAlpha) {
  const AlphaCase& c = std::get<1>(GetParam());
  IDirect3DSurface9* back = backBuffer();
  ASSERT_NE(back, nullptr);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, untextured_cases::kRed, 1.0f, 0));
    device->SetRenderState(D3DRS_ALPHAREF, untextured_cases::kRefs[i]);
    ASSERT_EQ(D3D_OK, device->BeginScene());
    drawRect(0, 0, kWidth, kHeight, 0.5f, untextured_cases::kAlphaQuad);
    ASSERT_EQ(D3D_OK, device->EndScene());
    EXPECT_EQ(colourAt(back, kWidth, kHeight, D3DFMT_X8R8G8B8, kWidth / 2, kHeight / 2),
              c.expected[i])
        << "function " << c.func << ", reference " << untextured_cases::kRefs[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Functions, UntexturedAlphaTestTest,
    ::testing::Combine(::testing::ValuesIn(kDevices),
                       ::testing::ValuesIn(untextured_cases::kAlphaCases)),
    [](const ::testing::TestParamInfo<std::tuple<Device, AlphaCase>>& info) {
      return deviceName(std::get<0>(info.param)) + "_" +
             std::to_string(std::get<1>(info.param).func);
    });

// Blending by the source's and the destination's alpha, stage 0 selecting
// the absent texture or the diffuse colour, into the A8R8G8B8 back buffer
// and an X8R8G8B8 render-target texture; the texture then drawn over the
// right half of the back buffer.
class UntexturedBlendTest : public UntexturedStageTest,
                            public ::testing::WithParamInterface<std::tuple<Device, uint32_t>> {
 protected:
  void SetUp() override { setUpDevice(std::get<0>(GetParam()), D3DFMT_A8R8G8B8); }

  void drawHalves(float size) {
    ASSERT_TRUE(untextured_cases::drawBlendedHalves(
        device, size, [this](float x1, float y1, float x2, float y2, uint32_t colour) {
          drawRect(x1, y1, x2, y2, 0.5f, colour);
        }));
  }
};

TEST_P(UntexturedBlendTest, SourceAndDestinationAlphaBlendIntoTargetsWithAndWithoutAlpha) {
  IDirect3DSurface9* back = backBuffer();
  ASSERT_NE(back, nullptr);
  constexpr uint32_t kSide = 128;
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(kSide, kSide, 1, D3DUSAGE_RENDERTARGET,
                                          D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr));
  owned.push_back(texture);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(D3D_OK, texture->GetSurfaceLevel(0, &level));
  owned.push_back(level);
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(D3D_OK, device->GetDepthStencilSurface(&depth));
  owned.push_back(depth);

  untextured_cases::selectArg1(device, std::get<1>(GetParam()));
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  drawHalves(float(kWidth));
  // The automatic depth surface is smaller than the texture.
  ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, level));
  ASSERT_EQ(D3D_OK, device->SetDepthStencilSurface(nullptr));
  drawHalves(float(kSide));
  EXPECT_TRUE(nearColour(colourAt(level, kSide, kSide, D3DFMT_X8R8G8B8, 32, 96), 0xBF4000u));
  EXPECT_TRUE(nearColour(colourAt(level, kSide, kSide, D3DFMT_X8R8G8B8, 32, 32), 0x0000FFu));

  // The texture, point sampled, over the right half of the back buffer.
  ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, back));
  ASSERT_EQ(D3D_OK, device->SetDepthStencilSurface(depth));
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  untextured_cases::selectArg1(device, D3DTA_TEXTURE);
  device->SetTexture(0, texture);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  ASSERT_EQ(D3D_OK, device->BeginScene());
  drawRect(kWidth / 2, 0, kWidth, kHeight, 0.5f, 0xFFFFFFFFu);
  ASSERT_EQ(D3D_OK, device->EndScene());
  device->SetTexture(0, nullptr);

  const struct {
    const char* where;
    uint32_t x, y, expected;
  } at[] = {{"lower left", 4, 12, 0xBF4000u},
            {"upper left", 4, 4, 0x7F0080u},
            {"lower right", 12, 12, 0xBF4000u},
            {"upper right", 12, 4, 0x0000FFu}};
  const std::vector<uint32_t> pixels = readBack(back, kWidth, kHeight, D3DFMT_A8R8G8B8);
  ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
  for (const auto& p : at) {
    EXPECT_TRUE(nearColour(pixels[p.y * kWidth + p.x] & 0xFFFFFFu, p.expected)) << p.where;
  }
}

INSTANTIATE_TEST_SUITE_P(
    StageArguments, UntexturedBlendTest,
    ::testing::Combine(::testing::ValuesIn(kDevices),
                       ::testing::Values(D3DTA_TEXTURE, D3DTA_DIFFUSE)),
    [](const ::testing::TestParamInfo<std::tuple<Device, uint32_t>>& info) {
      return deviceName(std::get<0>(info.param)) +
             (std::get<1>(info.param) == D3DTA_TEXTURE ? "_AbsentTexture" : "_Diffuse");
    });

// A later stage without a texture hands on what the stage before it made,
// not the diffuse colour: stage 0 selects the texture factor, stage 1
// reads its absent texture in colour and alpha. Blended over black by its
// alpha.
class UntexturedLaterStageTest : public UntexturedStageTest,
                                 public ::testing::WithParamInterface<Device> {
 protected:
  void SetUp() override { setUpDevice(GetParam(), D3DFMT_X8R8G8B8); }
};

TEST_P(UntexturedLaterStageTest, OperationsReadingTheAbsentTextureHandOnTheCurrentColour) {
  const double f = 128.0 / 255.0, d = 64.0 / 255.0;
  const struct {
    uint32_t op, arg1, arg2;
    uint32_t expected;
  } cases[] = {
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, argb(1, f * f, f, 0)},
      {D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE, argb(1, f * f, f, 0)},
      {D3DTOP_ADD, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_CURRENT, argb(1, f * f, f, 0)},
      // An operation that leaves the texture out is as usual: the diffuse
      // colour, by the diffuse alpha.
      {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, argb(1, 0, 0, d)},
  };
  device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x8080FF00u);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
  for (const auto& c : cases) {
    device->SetTextureStageState(1, D3DTSS_COLOROP, c.op);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, c.arg1);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, c.arg2);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, c.op);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, c.arg1);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, c.arg2);
    begin();
    drawRect(0, 0, kWidth, kHeight, 0.5f, 0x400000FFu);
    finish();
    EXPECT_TRUE(nearColour(pixel(8, 8), c.expected)) << c.op << " " << c.arg1 << " " << c.arg2;
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, UntexturedLaterStageTest, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<Device>& info) {
                           return deviceName(info.param);
                         });

}  // namespace gl_untextured
