// The software device records each draw with the state it was drawn in:
// every render, texture-stage and sampler state changed alone between two
// draws (the tables of tests/support/d3d9_state_change_cases.cpp), with a
// clear and a read-back of the back buffer between them, is in the
// recorded draws at the value just set, beside the states the case set
// before.
#include <gtest/gtest-spi.h>

#include <climits>
#include <memory>

#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/support/d3d9_state_change_rig.h"

using namespace platform;

namespace software_state_change {

class D3D9StateChangeTest : public D3D9Test {
 protected:
  void SetUp() override {
    D3D9Test::SetUp();
    D3DPRESENT_PARAMETERS p = windowed(16, 16);
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    device = createDevice(p);
    ASSERT_NE(nullptr, device);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    SoftwareDevice9* s = soft(device);
    rig = std::make_unique<state_change::Rig>(device,
                                              [s]() -> const DeviceState& { return s->state(); });
  }
  void TearDown() override {
    rig.reset();
    if (device) {
      EXPECT_EQ(0u, device->Release());
    }
    D3D9Test::TearDown();
  }

  static uint32_t recorded(const DeviceState& s, const state_change::StateName& n) {
    switch (n.kind) {
      case state_change::Kind::kRender: return s.renderStates[n.type];
      case state_change::Kind::kStage: return s.stageStates[n.slot][n.type];
      case state_change::Kind::kSampler: return s.samplerStates[n.slot][n.type];
    }
    return 0;
  }

  void runAll(const std::vector<state_change::Case>& cases) {
    test::clearD3D9Calls();
    rig->runCases(cases, state_change::kFixedFunction, [&](const state_change::Case& c, int run,
                                                          uint32_t) {
      // The draws outside the target in the state before, then the
      // scene's; one read-back.
      const std::vector<test::D3D9Draw> draws = test::d3d9Draws();
      const size_t reads = test::d3d9Calls("GetRenderTargetData").size();
      test::clearD3D9Calls();
      EXPECT_EQ(1u, reads) << c.name;
      const size_t sceneDraws =
          c.scene == state_change::Scene::kTwoQuads || c.scene == state_change::Scene::kCcwQuads
              ? 2
              : 1;
      ASSERT_EQ(2 * sceneDraws, draws.size()) << c.name << ", run " << run;
      for (size_t n = sceneDraws; n < draws.size(); ++n) {
        for (size_t i = 0; i < c.changed.size(); ++i) {
          EXPECT_EQ(c.values[run == 1 ? 1 : 0][i], recorded(*draws[n].state, c.changed[i]))
              << c.name << ", run " << run;
        }
        for (const state_change::StateValue& v : c.setup) {
          EXPECT_EQ(v.value, recorded(*draws[n].state, v.name)) << c.name << ", run " << run;
        }
      }
    });
  }

  IDirect3DDevice9* device = nullptr;
  std::unique_ptr<state_change::Rig> rig;
};

TEST_F(D3D9StateChangeTest, EveryRenderStateChangedAloneIsInTheRecordedDraws) {
  runAll(state_change::renderStateCases());
}

TEST_F(D3D9StateChangeTest, EveryTextureStageStateChangedAloneIsInTheRecordedDraws) {
  runAll(state_change::stageStateCases());
}

TEST_F(D3D9StateChangeTest, EverySamplerStateChangedAloneIsInTheRecordedDraws) {
  runAll(state_change::samplerStateCases());
}

// A frame whose end never comes (the event query answers "not yet" on and
// on) fails its case once the bound has passed, and nothing is read back.
TEST_F(D3D9StateChangeTest, AFrameThatNeverEndsFailsItsCaseInsteadOfWaiting) {
  const state_change::Case c =
      state_change::Case("never ending").render(D3DRS_ZENABLE, 0, 0).expect(0, 0);
  test::d3d9Script().queryPolls = INT_MAX;
  rig->limitFrames(std::chrono::milliseconds(50));
  rig->begin(c);
  uint32_t pixel = 0;
  EXPECT_NONFATAL_FAILURE(pixel = rig->run(c, 0, false), "the frame did not end within 50 ms");
  EXPECT_EQ(0xDEADBEEFu, pixel);
  EXPECT_TRUE(test::d3d9Calls("GetRenderTargetData").empty());
  test::d3d9Script().queryPolls = 1;
  rig->end();
}

}  // namespace software_state_change
