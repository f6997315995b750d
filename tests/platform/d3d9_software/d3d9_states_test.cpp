// The software device's pipeline state: the defaults of a new device, the
// names each setter accepts, what is kept and recorded, lights with their
// checks and limit, and the shared copy that draws refer to.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/platform/d3d9/d3d9_fixture.h"

using namespace platform;

namespace {

class D3D9StateTest : public D3D9Test {
 protected:
  void SetUp() override {
    D3D9Test::SetUp();
    device = createDevice(fullscreen(640, 480, 60));
    ASSERT_NE(nullptr, device);
  }
  void TearDown() override {
    if (device) device->Release();
    D3D9Test::TearDown();
  }

  const platform::DeviceState& state() { return soft(device)->state(); }

  IDirect3DDevice9* device = nullptr;
};

D3DLIGHT9 pointLight() {
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_POINT;
  l.Diffuse = D3DCOLORVALUE{1.0f, 0.5f, 0.25f, 1.0f};
  l.Position = D3DVECTOR{1.0f, 2.0f, 3.0f};
  l.Range = 10.0f;
  l.Attenuation0 = 1.0f;
  return l;
}

}  // namespace

TEST_F(D3D9StateTest, ANewDeviceHasThePlatformsDefaults) {
  EXPECT_EQ(1u, state().renderState(D3DRS_ZENABLE));  // it has a depth buffer
  EXPECT_EQ(uint32_t(D3DCULL_CCW), state().renderState(D3DRS_CULLMODE));
  EXPECT_EQ(1u, state().renderState(D3DRS_LIGHTING));
  EXPECT_EQ(0xFFFFFFFFu, state().renderState(D3DRS_BLENDFACTOR));
  EXPECT_EQ(uint32_t(D3DTOP_MODULATE), state().stageState(0, D3DTSS_COLOROP));
  EXPECT_EQ(uint32_t(D3DTOP_DISABLE), state().stageState(1, D3DTSS_COLOROP));
  for (uint32_t stage = 0; stage < 8; ++stage) {
    EXPECT_EQ(stage, state().stageState(stage, D3DTSS_TEXCOORDINDEX));
  }
  EXPECT_EQ(uint32_t(D3DTEXF_POINT), state().samplerState(15, D3DSAMP_MINFILTER));
  EXPECT_EQ(256u, state().samplerState(0, D3DSAMP_DMAPOFFSET));
  const D3DMATRIX identity = identityMatrix();
  EXPECT_EQ(0, std::memcmp(&identity, &state().transform(D3DTS_WORLD), sizeof identity));
  EXPECT_EQ(640u, state().viewport.Width);

  // Without a depth buffer depth testing starts off.
  D3DPRESENT_PARAMETERS p = windowed(64, 64);
  p.EnableAutoDepthStencil = 0;
  IDirect3DDevice9* plain = createDevice(p);
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ(0u, soft(plain)->state().renderState(D3DRS_ZENABLE));
  plain->Release();
}

TEST_F(D3D9StateTest, SettersAcceptOnlyTheNamesTheDeviceKnows) {
  struct Case {
    const char* what;
    HRESULT (*set)(IDirect3DDevice9*);
    HRESULT expected;
  };
  const Case cases[] = {
      {"render state", [](IDirect3DDevice9* d) { return d->SetRenderState(D3DRS_FOGENABLE, 1); },
       D3D_OK},
      {"wrap state", [](IDirect3DDevice9* d) { return d->SetRenderState(D3DRENDERSTATETYPE(131), 1); },
       D3D_OK},
      {"render state 0", [](IDirect3DDevice9* d) { return d->SetRenderState(D3DRENDERSTATETYPE(0), 1); },
       D3DERR_INVALIDCALL},
      {"render state past the last",
       [](IDirect3DDevice9* d) { return d->SetRenderState(D3DRENDERSTATETYPE(210), 1); },
       D3DERR_INVALIDCALL},
      {"render state between",
       [](IDirect3DDevice9* d) { return d->SetRenderState(D3DRENDERSTATETYPE(100), 1); },
       D3DERR_INVALIDCALL},
      {"sampler 15", [](IDirect3DDevice9* d) { return d->SetSamplerState(15, D3DSAMP_MAGFILTER, 2); },
       D3D_OK},
      {"sampler 16", [](IDirect3DDevice9* d) { return d->SetSamplerState(16, D3DSAMP_MAGFILTER, 2); },
       D3DERR_INVALIDCALL},
      {"displacement sampler",
       [](IDirect3DDevice9* d) { return d->SetSamplerState(D3DDMAPSAMPLER, D3DSAMP_MAGFILTER, 2); },
       D3D_OK},
      {"last vertex sampler",
       [](IDirect3DDevice9* d) { return d->SetSamplerState(260, D3DSAMP_MAGFILTER, 2); }, D3D_OK},
      {"past the vertex samplers",
       [](IDirect3DDevice9* d) { return d->SetSamplerState(261, D3DSAMP_MAGFILTER, 2); },
       D3DERR_INVALIDCALL},
      {"sampler state 14",
       [](IDirect3DDevice9* d) { return d->SetSamplerState(0, D3DSAMPLERSTATETYPE(14), 2); },
       D3DERR_INVALIDCALL},
      {"stage 7", [](IDirect3DDevice9* d) { return d->SetTextureStageState(7, D3DTSS_CONSTANT, 5); },
       D3D_OK},
      {"stage 8", [](IDirect3DDevice9* d) { return d->SetTextureStageState(8, D3DTSS_COLOROP, 1); },
       D3DERR_INVALIDCALL},
      {"stage state 12",
       [](IDirect3DDevice9* d) {
         return d->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(12), 1);
       },
       D3DERR_INVALIDCALL},
      {"world matrix 3",
       [](IDirect3DDevice9* d) {
         const D3DMATRIX m = identityMatrix();
         return d->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_WORLDMATRIX(3)), &m);
       },
       D3D_OK},
      {"world matrix 4",
       [](IDirect3DDevice9* d) {
         const D3DMATRIX m = identityMatrix();
         return d->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_WORLDMATRIX(4)), &m);
       },
       D3DERR_INVALIDCALL},
      {"transform 1",
       [](IDirect3DDevice9* d) {
         const D3DMATRIX m = identityMatrix();
         return d->SetTransform(D3DTRANSFORMSTATETYPE(1), &m);
       },
       D3DERR_INVALIDCALL},
      {"no matrix", [](IDirect3DDevice9* d) { return d->SetTransform(D3DTS_VIEW, nullptr); },
       D3DERR_INVALIDCALL},
      {"no material", [](IDirect3DDevice9* d) { return d->SetMaterial(nullptr); },
       D3DERR_INVALIDCALL},
      {"stream 16", [](IDirect3DDevice9* d) { return d->SetStreamSource(16, nullptr, 0, 0); },
       D3DERR_INVALIDCALL},
      {"stride past the caps",
       [](IDirect3DDevice9* d) { return d->SetStreamSource(0, nullptr, 0, 256); },
       D3DERR_INVALIDCALL},
      {"texture sampler 16", [](IDirect3DDevice9* d) { return d->SetTexture(16, nullptr); },
       D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    test::clearD3D9Calls();
    EXPECT_EQ(c.expected, c.set(device)) << c.what;
    // Refused calls are in the record too, with their result.
    const std::vector<test::D3D9Call> calls = test::d3d9Calls();
    ASSERT_EQ(1u, calls.size()) << c.what;
    EXPECT_EQ(c.expected, calls[0].result) << c.what;
  }
}

TEST_F(D3D9StateTest, StatesAreKeptAndRecordedWithTheirValues) {
  ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
  ASSERT_EQ(D3D_OK, device->SetSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP));
  ASSERT_EQ(D3D_OK, device->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TFACTOR));
  D3DMATRIX m = identityMatrix();
  m.m[3][0] = 4.0f;
  m.m[1][2] = -0.5f;
  ASSERT_EQ(D3D_OK, device->SetTransform(D3DTS_PROJECTION, &m));
  D3DMATERIAL9 material{};
  material.Diffuse = D3DCOLORVALUE{0.5f, 0.25f, 1.0f, 1.0f};
  material.Power = 8.0f;
  ASSERT_EQ(D3D_OK, device->SetMaterial(&material));

  EXPECT_EQ(uint32_t(D3DBLEND_SRCALPHA), state().renderState(D3DRS_SRCBLEND));
  EXPECT_EQ(uint32_t(D3DTADDRESS_CLAMP), state().samplerState(3, D3DSAMP_ADDRESSU));
  EXPECT_EQ(D3DTA_TFACTOR, state().stageState(2, D3DTSS_COLORARG1));
  EXPECT_EQ(0, std::memcmp(&m, &state().transform(D3DTS_PROJECTION), sizeof m));
  EXPECT_EQ(8.0f, state().material.Power);

  EXPECT_EQ((std::vector<double>{double(D3DRS_SRCBLEND), double(D3DBLEND_SRCALPHA)}),
            test::d3d9Calls("SetRenderState").back().args);
  EXPECT_EQ((std::vector<double>{3, double(D3DSAMP_ADDRESSU), double(D3DTADDRESS_CLAMP)}),
            test::d3d9Calls("SetSamplerState").back().args);
  const std::vector<double> transform = test::d3d9Calls("SetTransform").back().args;
  ASSERT_EQ(17u, transform.size());
  EXPECT_EQ(double(D3DTS_PROJECTION), transform[0]);
  EXPECT_EQ(-0.5, transform[1 + 4 + 2]);
  EXPECT_EQ(4.0, transform[1 + 12]);
  const std::vector<double> materialArgs = test::d3d9Calls("SetMaterial").back().args;
  ASSERT_EQ(17u, materialArgs.size());
  EXPECT_EQ(0.25, materialArgs[1]);
  EXPECT_EQ(8.0, materialArgs[16]);
}

TEST_F(D3D9StateTest, LightsAreCheckedAsThePlatformChecksThem) {
  struct Case {
    const char* what;
    void (*change)(D3DLIGHT9&);
    HRESULT expected;
  };
  const Case cases[] = {
      {"point", [](D3DLIGHT9&) {}, D3D_OK},
      {"directional", [](D3DLIGHT9& l) {
         l.Type = D3DLIGHT_DIRECTIONAL;
         l.Direction = D3DVECTOR{0.0f, -1.0f, 0.0f};
       }, D3D_OK},
      {"spot", [](D3DLIGHT9& l) {
         l.Type = D3DLIGHT_SPOT;
         l.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
         l.Theta = 0.5f;
         l.Phi = 1.0f;
       }, D3D_OK},
      {"no type", [](D3DLIGHT9& l) { l.Type = D3DLIGHTTYPE(0); }, D3DERR_INVALIDCALL},
      {"negative range", [](D3DLIGHT9& l) { l.Range = -1.0f; }, D3DERR_INVALIDCALL},
      {"endless range",
       [](D3DLIGHT9& l) { l.Range = std::numeric_limits<float>::infinity(); }, D3DERR_INVALIDCALL},
      {"negative attenuation", [](D3DLIGHT9& l) { l.Attenuation2 = -0.1f; }, D3DERR_INVALIDCALL},
      {"directional without direction",
       [](D3DLIGHT9& l) { l.Type = D3DLIGHT_DIRECTIONAL; }, D3DERR_INVALIDCALL},
      {"spot inner cone wider", [](D3DLIGHT9& l) {
         l.Type = D3DLIGHT_SPOT;
         l.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
         l.Theta = 1.0f;
         l.Phi = 0.5f;
       }, D3DERR_INVALIDCALL},
      {"spot cone past half a turn", [](D3DLIGHT9& l) {
         l.Type = D3DLIGHT_SPOT;
         l.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
         l.Phi = 3.5f;
       }, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    D3DLIGHT9 light = pointLight();
    c.change(light);
    EXPECT_EQ(c.expected, device->SetLight(5, &light)) << c.what;
    if (c.expected == D3D_OK) {
      EXPECT_EQ(0, std::memcmp(&light, &state().lights.at(5).light, sizeof light)) << c.what;
    }
  }
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetLight(0, nullptr));
  // A scripted refusal.
  test::d3d9Script().failures["SetLight"] = {D3DERR_INVALIDCALL, 0, 1};
  const D3DLIGHT9 light = pointLight();
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetLight(1, &light));
  EXPECT_EQ(0u, state().lights.count(1));
}

TEST_F(D3D9StateTest, EnablingMakesALightAndStopsAtTheActiveLimit) {
  // An index never set gets the default light: white, directional, along +z.
  ASSERT_EQ(D3D_OK, device->LightEnable(40, 1));
  const D3DLIGHT9& made = state().lights.at(40).light;
  EXPECT_EQ(D3DLIGHT_DIRECTIONAL, made.Type);
  EXPECT_EQ(1.0f, made.Diffuse.g);
  EXPECT_EQ(1.0f, made.Direction.z);
  EXPECT_TRUE(state().lightEnabled(40));
  // Setting a light keeps its switch.
  const D3DLIGHT9 light = pointLight();
  ASSERT_EQ(D3D_OK, device->SetLight(40, &light));
  EXPECT_TRUE(state().lightEnabled(40));
  for (uint32_t i = 0; i < 7; ++i) ASSERT_EQ(D3D_OK, device->LightEnable(i, 1)) << i;
  // The caps allow eight at once; enabling one already on is no new one.
  EXPECT_EQ(D3DERR_INVALIDCALL, device->LightEnable(7, 1));
  EXPECT_FALSE(state().lightEnabled(7));
  EXPECT_EQ(D3D_OK, device->LightEnable(3, 1));
  ASSERT_EQ(D3D_OK, device->LightEnable(40, 0));
  EXPECT_EQ(D3D_OK, device->LightEnable(7, 1));
}

TEST_F(D3D9StateTest, TheSharedCopyIsMadeAgainOnlyAfterAChange) {
  SoftwareDevice9* s = soft(device);
  const auto first = s->snapshot();
  EXPECT_EQ(first, s->snapshot());
  // The same value again changes nothing.
  ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW));
  const D3DMATRIX identity = identityMatrix();
  ASSERT_EQ(D3D_OK, device->SetTransform(D3DTS_VIEW, &identity));
  EXPECT_EQ(first, s->snapshot());
  ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
  const auto second = s->snapshot();
  EXPECT_NE(first, second);
  EXPECT_EQ(uint32_t(D3DCULL_CCW), first->renderState(D3DRS_CULLMODE));
  EXPECT_EQ(uint32_t(D3DCULL_NONE), second->renderState(D3DRS_CULLMODE));
}
