// The fixed-function rain-map pass, driven through the recording element on
// the software device at minimum details (the fixed-function path): it
// draws only inside a trace, and then with the height-writing stages.
#include <gtest/gtest.h>

#include "platform/d3d9_software/software_resources.h"
#include "render/element_passes.h"
#include "render/height_trace_stages.h"
#include "render/material_state_block.h"
#include "render/render_core.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "render/video_system.h"
#include "tests/render/element_pass_fixture.h"

using namespace platform;
using platform::test::d3d9Draws;

namespace {

int serialOf(IDirect3DTexture9* texture) {
  return static_cast<SoftwareTexture9*>(texture)->serial();
}

TEST_F(ElementPassTest, TheFixedFunctionRainMapPassDrawsOnlyInsideATrace) {
  installBodies();
  video->profile().details = kDetailsMinimum;
  ASSERT_TRUE(video->device.isFixedFunction());
  // Outside a trace there is no ramp to write heights with.
  platform::test::clearD3D9Calls();
  EXPECT_FALSE(renderElementContextPass(args));
  EXPECT_TRUE(d3d9Draws().empty());

  HeightTraceStages stages;
  ASSERT_TRUE(stages.create(video->device.d3dDevice));
  stages.setBottom(-10.0f);
  {
    const HeightTraceStages::Scope scope(&stages);
    EXPECT_EQ(&stages, HeightTraceStages::active());
    EXPECT_TRUE(renderElementContextPass(args));
  }
  EXPECT_EQ(nullptr, HeightTraceStages::active());
  const std::vector<test::D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(1u, draws.size());
  const platform::DeviceState& s = *draws[0].state;
  // No programs: the stages draw.
  EXPECT_EQ(0, s.vertexShader);
  EXPECT_EQ(0, s.pixelShader);
  for (uint32_t stage = 0; stage < 3; ++stage) {
    SCOPED_TRACE(stage);
    EXPECT_EQ(uint32_t(stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_ADD),
              s.stageState(stage, D3DTSS_COLOROP));
    EXPECT_EQ(D3DTA_TEXTURE, s.stageState(stage, D3DTSS_COLORARG1));
    EXPECT_EQ(D3DTSS_TCI_CAMERASPACEPOSITION | stage, s.stageState(stage, D3DTSS_TEXCOORDINDEX));
    EXPECT_EQ(D3DTTFF_COUNT2, s.stageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS));
    EXPECT_EQ(uint32_t(D3DTEXF_POINT), s.samplerState(stage, D3DSAMP_MINFILTER));
    EXPECT_EQ(uint32_t(D3DTADDRESS_WRAP), s.samplerState(stage, D3DSAMP_ADDRESSU));
    EXPECT_EQ(serialOf(stages.ramp()), s.textures[stage]);
  }
  EXPECT_EQ(uint32_t(D3DTOP_DISABLE), s.stageState(3, D3DTSS_COLOROP));
  // Unlit, opaque, every surface from above, the highest first.
  EXPECT_EQ(0u, s.renderState(D3DRS_LIGHTING));
  EXPECT_EQ(0u, s.renderState(D3DRS_ALPHABLENDENABLE));
  EXPECT_EQ(0u, s.renderState(D3DRS_ALPHATESTENABLE));
  EXPECT_EQ(0u, s.renderState(D3DRS_FOGENABLE));
  EXPECT_EQ(uint32_t(D3DCULL_NONE), s.renderState(D3DRS_CULLMODE));
  EXPECT_EQ(uint32_t(D3DCMP_LESSEQUAL), s.renderState(D3DRS_ZFUNC));
  EXPECT_EQ(1u, s.renderState(D3DRS_ZWRITEENABLE));

  // Afterwards the stages read their own sets untransformed again.
  HeightTraceStages::restore(*core.stateCache, core.shaderManager->materialState());
  for (uint32_t stage = 0; stage < 3; ++stage) {
    EXPECT_EQ(stage, core.stateCache->stageState(stage, D3DTSS_TEXCOORDINDEX));
    EXPECT_EQ(D3DTTFF_DISABLE, core.stateCache->stageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS));
    EXPECT_EQ(nullptr, core.shaderManager->materialState().texture(stage));
  }
}

}  // namespace
