// The software device on the sequences of an untextured stage 0, each case
// on a device of its own: the device clears pixels and records each draw
// with the state in force (it draws no pixels), so the clears are read
// back and the draws' recorded states are checked: the alpha reference
// set alone after each clear, beside the default stage 0 and no texture;
// the blend factors of each half, into the back buffer and into a
// render-target texture, and that texture then bound with point filters.
#include <cstring>

#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/platform/d3d9/d3d9_untextured_cases.h"

using namespace platform;
using untextured_cases::AlphaCase;

namespace software_untextured {

struct Vertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};

class D3D9UntexturedStageTest : public D3D9HoldingTest {
 protected:
  void SetUp() override {
    D3D9HoldingTest::SetUp();
    D3DPRESENT_PARAMETERS p = windowed(16, 16);
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    device = createDevice(p);
    ASSERT_NE(nullptr, device);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
        {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateVertexDeclaration(elements, &declaration));
    hold(declaration);
    ASSERT_EQ(D3D_OK, device->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_DYNAMIC, 0,
                                                 D3DPOOL_DEFAULT, &vertices, nullptr));
    hold(vertices);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, vertices, 0, sizeof(Vertex));
    device->SetRenderState(D3DRS_LIGHTING, 0);
    test::clearD3D9Calls();
  }

  void TearDown() override {
    if (device) {
      device->SetVertexDeclaration(nullptr);
      device->SetStreamSource(0, nullptr, 0, 0);
      device->SetTexture(0, nullptr);
    }
    D3D9HoldingTest::TearDown();
  }

  void drawRect(float x1, float y1, float x2, float y2, uint32_t colour) {
    const Vertex v[4] = {{x1, y1, 0.5f, 1, colour, 0, 0},
                         {x2, y1, 0.5f, 1, colour, 1, 0},
                         {x1, y2, 0.5f, 1, colour, 0, 1},
                         {x2, y2, 0.5f, 1, colour, 1, 1}};
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, vertices->Lock(0, sizeof v, &data, D3DLOCK_DISCARD));
    std::memcpy(data, v, sizeof v);
    ASSERT_EQ(D3D_OK, vertices->Unlock());
    ASSERT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
  }

  IDirect3DVertexBuffer9* vertices = nullptr;
};

class D3D9UntexturedAlphaTest : public D3D9UntexturedStageTest,
                                public ::testing::WithParamInterface<AlphaCase> {};

TEST_P(D3D9UntexturedAlphaTest, EachDrawHoldsTheReferenceSetAloneAfterItsClear) {
  const D3DCMPFUNC func = GetParam().func;
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
  hold(back);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  device->SetRenderState(D3DRS_ALPHAFUNC, func);
  const uint32_t* refs = untextured_cases::kRefs;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, untextured_cases::kRed, 1.0f, 0));
    device->SetRenderState(D3DRS_ALPHAREF, refs[i]);
    ASSERT_EQ(D3D_OK, device->BeginScene());
    drawRect(0, 0, 16, 16, untextured_cases::kAlphaQuad);
    ASSERT_EQ(D3D_OK, device->EndScene());
    // The clear's pixels; the draw is in the record.
    EXPECT_EQ(untextured_cases::kRed, pixels(back)[8 * 16 + 8]);
  }
  const std::vector<test::D3D9Draw> draws = test::d3d9Draws();
  ASSERT_EQ(3u, draws.size());
  for (size_t i = 0; i < draws.size(); ++i) {
    const DeviceState& s = *draws[i].state;
    EXPECT_EQ(refs[i], s.renderStates[D3DRS_ALPHAREF]) << i;
    EXPECT_EQ(1u, s.renderStates[D3DRS_ALPHATESTENABLE]) << i;
    EXPECT_EQ(uint32_t(func), s.renderStates[D3DRS_ALPHAFUNC]) << i;
    EXPECT_EQ(0u, s.renderStates[D3DRS_LIGHTING]) << i;
    // Stage 0 as a new device has it, with no texture.
    EXPECT_EQ(0, s.textures[0]) << i;
    EXPECT_EQ(uint32_t(D3DTOP_MODULATE), s.stageStates[0][D3DTSS_COLOROP]) << i;
    EXPECT_EQ(D3DTA_TEXTURE, s.stageStates[0][D3DTSS_COLORARG1]) << i;
    EXPECT_EQ(uint32_t(D3DTOP_SELECTARG1), s.stageStates[0][D3DTSS_ALPHAOP]) << i;
    EXPECT_EQ(D3DTA_TEXTURE, s.stageStates[0][D3DTSS_ALPHAARG1]) << i;
  }
  const std::vector<test::D3D9Call> clears = test::d3d9Calls("Clear");
  EXPECT_EQ(3u, clears.size());
}

INSTANTIATE_TEST_SUITE_P(Functions, D3D9UntexturedAlphaTest,
                         ::testing::ValuesIn(untextured_cases::kAlphaCases),
                         [](const ::testing::TestParamInfo<AlphaCase>& info) {
                           return std::to_string(info.param.func);
                         });

class D3D9UntexturedBlendTest : public D3D9UntexturedStageTest,
                                public ::testing::WithParamInterface<uint32_t> {
 protected:
  void drawHalves(float size) {
    ASSERT_TRUE(untextured_cases::drawBlendedHalves(
        device, size, [this](float x1, float y1, float x2, float y2, uint32_t colour) {
          drawRect(x1, y1, x2, y2, colour);
        }));
  }
};

TEST_P(D3D9UntexturedBlendTest, EachHalfAndTheTextureDrawHoldTheirStates) {
  const uint32_t arg = GetParam();
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
  hold(back);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(128, 128, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                          D3DPOOL_DEFAULT, &texture, nullptr));
  hold(texture);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(D3D_OK, texture->GetSurfaceLevel(0, &level));
  hold(level);
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(D3D_OK, device->GetDepthStencilSurface(&depth));
  hold(depth);

  untextured_cases::selectArg1(device, arg);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  drawHalves(16);
  EXPECT_EQ(0x80FF0000u, pixels(back)[8 * 16 + 8]);
  ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, level));
  ASSERT_EQ(D3D_OK, device->SetDepthStencilSurface(nullptr));
  drawHalves(128);
  EXPECT_EQ(0xFF0000u, pixels(level)[64 * 128 + 64] & 0xFFFFFFu);
  ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, back));
  ASSERT_EQ(D3D_OK, device->SetDepthStencilSurface(depth));
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  untextured_cases::selectArg1(device, D3DTA_TEXTURE);
  device->SetTexture(0, texture);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  ASSERT_EQ(D3D_OK, device->BeginScene());
  drawRect(8, 0, 16, 16, 0xFFFFFFFFu);
  ASSERT_EQ(D3D_OK, device->EndScene());

  const int backSerial = soft(device)->renderTargetSurface()->serial();
  const int textureSerial = static_cast<SoftwareTexture9*>(texture)->serial();
  const std::vector<test::D3D9Draw> draws = test::d3d9Draws();
  ASSERT_EQ(5u, draws.size());
  const struct {
    uint32_t blend, src, dst;
    bool intoTexture;
  } expected[4] = {{1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false},
                   {1, D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, false},
                   {1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
                   {1, D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, true}};
  for (size_t i = 0; i < 4; ++i) {
    const DeviceState& s = *draws[i].state;
    EXPECT_EQ(expected[i].blend, s.renderStates[D3DRS_ALPHABLENDENABLE]) << i;
    EXPECT_EQ(expected[i].src, s.renderStates[D3DRS_SRCBLEND]) << i;
    EXPECT_EQ(expected[i].dst, s.renderStates[D3DRS_DESTBLEND]) << i;
    EXPECT_EQ(expected[i].intoTexture ? textureSerial : 0, s.renderTargetTexture) << i;
    if (!expected[i].intoTexture) {
      EXPECT_EQ(backSerial, s.renderTarget) << i;
    }
    EXPECT_EQ(0, s.textures[0]) << i;
    EXPECT_EQ(uint32_t(D3DTOP_SELECTARG1), s.stageStates[0][D3DTSS_COLOROP]) << i;
    EXPECT_EQ(arg, s.stageStates[0][D3DTSS_COLORARG1]) << i;
    EXPECT_EQ(arg, s.stageStates[0][D3DTSS_ALPHAARG1]) << i;
  }
  const DeviceState& last = *draws[4].state;
  EXPECT_EQ(0u, last.renderStates[D3DRS_ALPHABLENDENABLE]);
  EXPECT_EQ(backSerial, last.renderTarget);
  EXPECT_EQ(textureSerial, last.textures[0]);
  EXPECT_EQ(uint32_t(D3DTEXF_POINT), last.samplerStates[0][D3DSAMP_MINFILTER]);
  EXPECT_EQ(uint32_t(D3DTEXF_POINT), last.samplerStates[0][D3DSAMP_MAGFILTER]);
  EXPECT_EQ(D3DTA_TEXTURE, last.stageStates[0][D3DTSS_COLORARG1]);
}

INSTANTIATE_TEST_SUITE_P(StageArguments, D3D9UntexturedBlendTest,
                         ::testing::Values(D3DTA_TEXTURE, D3DTA_DIFFUSE),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return std::string(info.param == D3DTA_TEXTURE ? "AbsentTexture"
                                                                          : "Diffuse");
                         });

}  // namespace software_untextured
