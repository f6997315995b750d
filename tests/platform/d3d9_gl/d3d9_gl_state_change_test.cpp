// Every render, texture-stage and sampler state changed alone between two
// draws on the OpenGL device, with a clear and a read-back of the back
// buffer between them, judged by the pixels Direct3D 9 gives (the tables
// of tests/support/d3d9_state_change_cases.cpp); on the fixed-function
// device, and with shader programs on through the fixed-function pipeline
// and through a vertex and pixel shader pair. After each read-back the
// same draw again makes no GL call but the draw.
#include <functional>
#include <memory>

#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"
#include "tests/support/d3d9_state_change_rig.h"
#include "tests/support/gl_recording.h"

using namespace platform;

namespace gl_state_change {

struct Pipeline {
  const char* name;
  int shaderPrograms;  // the device runs shader programs
  bool shaderPair;     // the scene is drawn through a shader pair
};

class D3D9GlStateChangeTest : public D3D9GlTest, public ::testing::WithParamInterface<Pipeline> {
 protected:
  void SetUp() override {
    shaderPrograms = GetParam().shaderPrograms;
    backBufferFormat = D3DFMT_A8R8G8B8;
    // The cases hold the device's own anisotropic filter, on quads small
    // enough for a driver whose filter walks the whole footprint.
    gl::test::trustAnisotropy(true);
    D3D9GlTest::SetUp();
    if (HasFatalFailure()) return;
    auto* gl9 = static_cast<gl::Device9*>(device);
    rig = std::make_unique<state_change::Rig>(
        device, [gl9]() -> const DeviceState& { return gl9->state(); });
  }
  void TearDown() override {
    rig.reset();
    D3D9GlTest::TearDown();
    gl::test::trustAnisotropy(false);
  }

  void runAll(const std::vector<state_change::Case>& cases) {
    const state_change::Pipeline pipeline =
        GetParam().shaderPair ? state_change::kShaderPair : state_change::kFixedFunction;
    const int ran = rig->runCases(cases, pipeline, [&](const state_change::Case& c, int run,
                                                       uint32_t pixel) {
      EXPECT_TRUE(nearColour(pixel, c.expected[run])) << c.name << ", run " << run;
      ASSERT_EQ(D3D_OK, device->BeginScene());
      GlRecording recording;
      recording.start();
      EXPECT_EQ(D3D_OK, rig->drawLastAgain()) << c.name;
      recording.stop();
      ASSERT_EQ(D3D_OK, device->EndScene());
      EXPECT_EQ(std::vector<std::string>{"glDrawArrays"}, recording.names())
          << c.name << ", run " << run;
    });
    EXPECT_GT(ran, 0);
  }

  std::unique_ptr<state_change::Rig> rig;
};

TEST_P(D3D9GlStateChangeTest, EveryRenderStateChangedAloneGivesDirect3DsPixels) {
  runAll(state_change::renderStateCases());
}

// The same on stage 0 as a new device has it, whose alpha is the absent
// texture's: the diffuse alpha, as the cases work their pixels out with.
TEST_P(D3D9GlStateChangeTest, EveryRenderStateChangedAloneOnTheDefaultStageGivesDirect3DsPixels) {
  rig.reset();
  ASSERT_EQ(D3D_OK, device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE));
  auto* gl9 = static_cast<gl::Device9*>(device);
  rig = std::make_unique<state_change::Rig>(
      device, [gl9]() -> const DeviceState& { return gl9->state(); }, true);
  runAll(state_change::renderStateCases());
}

TEST_P(D3D9GlStateChangeTest, EveryTextureStageStateChangedAloneGivesDirect3DsPixels) {
  runAll(state_change::stageStateCases());
}

TEST_P(D3D9GlStateChangeTest, EverySamplerStateChangedAloneGivesDirect3DsPixels) {
  runAll(state_change::samplerStateCases());
}

// The alpha reference alone set before each of three draws of a quad of
// alpha 0x80, each after a clear and followed by a read-back: each draw
// compares with the reference just set.
TEST_P(D3D9GlStateChangeTest, EachDrawComparesWithTheAlphaReferenceJustSet) {
  constexpr uint32_t kDrawn = 0x80FFFFFFu, kCleared = 0xFF0000FFu;
  const struct {
    D3DCMPFUNC func;
    uint32_t expected[3];  // with the references 144, 128, 112
  } cases[] = {
      {D3DCMP_GREATER, {kCleared, kCleared, kDrawn}},
      {D3DCMP_GREATEREQUAL, {kCleared, kDrawn, kDrawn}},
      {D3DCMP_LESS, {kDrawn, kCleared, kCleared}},
  };
  const uint32_t refs[3] = {144, 128, 112};
  for (const auto& c : cases) {
    const state_change::Case base = state_change::Case("alpha test")
                                        .draw(state_change::Scene::kQuad, kDrawn)
                                        .with(D3DRS_ALPHATESTENABLE, 1)
                                        .with(D3DRS_ALPHAFUNC, c.func);
    rig->begin(base);
    for (int i = 0; i < 3; ++i) {
      state_change::Case step = base;
      step.render(D3DRS_ALPHAREF, refs[i], refs[i]);
      EXPECT_TRUE(nearColour(rig->run(step, 0, GetParam().shaderPair), c.expected[i]))
          << "function " << c.func << ", reference " << refs[i];
    }
    rig->end();
  }
}

// The device's other draw state changed alone between two draws of one
// scene, with nothing between them: a green quad, then a red one.
TEST_P(D3D9GlStateChangeTest, RectanglesAndPlanesChangedAloneBetweenTwoDrawsHoldForTheSecond) {
  const bool pair = GetParam().shaderPair;
  const RECT topLeft{0, 0, 8, 8}, bottomRight{8, 8, 16, 16}, whole{0, 0, 16, 16};
  const D3DVIEWPORT9 left{0, 0, 8, 16, 0.0f, 1.0f}, right{8, 0, 8, 16, 0.0f, 1.0f};
  const D3DVIEWPORT9 all{0, 0, 16, 16, 0.0f, 1.0f};
  const float keepRight[4] = {1, 0, 0, 0}, keepLeft[4] = {-1, 0, 0, 0};
  constexpr uint32_t kGreen = 0xFF00FF00u, kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;
  const struct {
    const char* name;
    std::function<void(bool second)> set;
    std::vector<std::pair<int, int>> at;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"the scissor rectangle",
       [&](bool second) {
         device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
         device->SetScissorRect(second ? &bottomRight : &topLeft);
       },
       {{4, 4}, {12, 12}, {12, 4}},
       {kGreen, kRed, kBlue}},
      {"the viewport",
       [&](bool second) { device->SetViewport(second ? &right : &left); },
       {{4, 8}, {12, 8}},
       {kGreen, kRed}},
      {"a clip plane",
       [&](bool second) {
         device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
         device->SetClipPlane(0, second ? keepLeft : keepRight);
       },
       {{4, 8}, {12, 8}},
       {kRed, kGreen}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0));
    ASSERT_EQ(D3D_OK, device->BeginScene());
    c.set(false);
    rig->draw(state_change::Case("first").draw(state_change::Scene::kLit, kGreen), pair);
    c.set(true);
    rig->draw(state_change::Case("second").draw(state_change::Scene::kLit, kRed), pair);
    ASSERT_EQ(D3D_OK, device->EndScene());
    for (size_t i = 0; i < c.at.size(); ++i) {
      EXPECT_TRUE(nearColour(rig->readPixel(c.at[i].first, c.at[i].second), c.expected[i]))
          << c.name << " at " << c.at[i].first << ", " << c.at[i].second;
    }
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    device->SetScissorRect(&whole);
    device->SetViewport(&all);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pipelines, D3D9GlStateChangeTest,
    ::testing::Values(Pipeline{"FixedFunctionDevice", 0, false},
                      Pipeline{"ShaderDeviceWithoutShaders", 1, false},
                      Pipeline{"ShaderDeviceWithShaders", 1, true}),
    [](const ::testing::TestParamInfo<Pipeline>& info) { return std::string(info.param.name); });

}  // namespace gl_state_change
