// The rain tracer's renderer on a render core over the OpenGL device: the
// "ProcRainMap" target with its depth buffer, the top-down pass of the
// scene's objects with the height-writing stages active, and the read-back
// of real pixels. The object here draws two flat quads from the stages it
// is handed, the higher one first, so that the depth test decides.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9_software/software_device.h"
#include "render/height_trace_stages.h"
#include "render/material_state_block.h"
#include "render/render_core.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "render/video_system.h"
#include "tests/render/render_core_fixture.h"
#include "tests/world/box_over_ground_scene.h"
#include "world/rain_segment_renderer.h"

using namespace platform;

namespace {

// The video system the fixture makes takes the OpenGL device.
// The OpenGL device without shaders (ENGINE_D3D9_SHADERS=0, which the
// fixture's reset of the test interface leaves alone): the trace through
// stage states, no programs.
struct OpenGLChoice {
  OpenGLChoice() {
    setDefaultD3D9Backend(D3D9Backend::kOpenGL);
    const char* kept = std::getenv("ENGINE_D3D9_SHADERS");
    m_had = kept != nullptr;
    if (kept) m_kept = kept;
    ::setenv("ENGINE_D3D9_SHADERS", "0", 1);
  }
  ~OpenGLChoice() {
    if (m_had) {
      ::setenv("ENGINE_D3D9_SHADERS", m_kept.c_str(), 1);
    } else {
      ::unsetenv("ENGINE_D3D9_SHADERS");
    }
    setDefaultD3D9Backend(D3D9Backend::kSoftware);
  }

 private:
  bool m_had = false;
  std::string m_kept;
};

using QuadVertex = box_over_ground_test::SceneVertex;

// A top-down pass that draws, with the active stages, a box top 2 high
// over x -1.5..1.5, z -1..1 and then the ground at 0 over x -4..4,
// z -2..2.
class QuadsContext : public TraceContext {
 public:
  QuadsContext(RenderObjectLink* owner, Trace* trace, IDirect3DDevice9* device)
      : TraceContext(owner, "quads", trace), m_device(device) {
    const D3DVERTEXELEMENT9 position[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    m_device->CreateVertexDeclaration(position, &m_declaration);
    m_device->CreateVertexBuffer(12 * sizeof(QuadVertex), 0, 0, D3DPOOL_MANAGED, &m_buffer, nullptr);
  }
  ~QuadsContext() override {
    if (m_buffer) m_buffer->Release();
    if (m_declaration) m_declaration->Release();
  }

  bool renderShadowPass(float, float, float) override {
    ++passes;
    const HeightTraceStages* stages = HeightTraceStages::active();
    if (!stages || !m_buffer || !m_declaration) return true;
    withStages = true;
    const auto& quads = box_over_ground_test::kBoxOverGround;
    void* data = nullptr;
    if (m_buffer->Lock(0, sizeof quads, &data, 0) != D3D_OK) return true;
    std::memcpy(data, quads, sizeof quads);
    m_buffer->Unlock();
    RenderCore& core = *g_renderCore;
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    core.stateCache->setTransform(D3DTS_WORLD, identity);
    stages->apply(*core.stateCache, core.shaderManager->materialState());
    core.commitDrawState(false);
    m_device->SetVertexDeclaration(m_declaration);
    m_device->SetStreamSource(0, m_buffer, 0, sizeof(QuadVertex));
    drawn = m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4) == D3D_OK;
    return true;
  }

  int passes = 0;
  bool withStages = false;
  bool drawn = false;

 private:
  IDirect3DDevice9* m_device;
  IDirect3DVertexDeclaration9* m_declaration = nullptr;
  IDirect3DVertexBuffer9* m_buffer = nullptr;
};

class RainSegmentRendererGlTest : private OpenGLChoice, public RenderCoreTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
  void TearDown() override {
    renderer.release();
    links.clear();
  }

  RainTargetRenderer renderer;
};

TEST_F(RainSegmentRendererGlTest, TheTargetHoldsTheHeightsOfTheHighestSurfaces) {
  IDirect3DDevice9* device = video->device.d3dDevice;
  ASSERT_NE(nullptr, device);
  ASSERT_EQ(nullptr, dynamic_cast<SoftwareDevice9*>(device)) << "the OpenGL device";
  ASSERT_TRUE(video->device.isFixedFunction());
  EXPECT_TRUE(renderDeviceDrawsPixels());

  links.push_back(std::make_unique<RenderObjectLink>());
  RenderObjectLink& link = *links.back();
  link.setName("quads");
  auto* context = new QuadsContext(&link, &trace, device);
  context->lists = g_renderLists;
  ASSERT_TRUE(link.attach(context));

  // On a device without shaders the renderer makes the ramp the stages read.
  ASSERT_TRUE(renderer.prepare(8, 4));
  ASSERT_NE(nullptr, renderer.heightStages().ramp());
  std::vector<uint8_t> image;
  ASSERT_TRUE(renderer.renderSegment(0.0f, 0.0f, 8.0f, 4.0f, 12.0f, -10.0f, 8, 4, image));
  EXPECT_EQ(1, context->passes);
  EXPECT_TRUE(context->withStages);
  EXPECT_TRUE(context->drawn);
  // Outside the segment no stages are active, and the stages are undone.
  EXPECT_EQ(nullptr, HeightTraceStages::active());
  EXPECT_EQ(0u, core.stateCache->stageState(0, D3DTSS_TEXCOORDINDEX));
  EXPECT_EQ(D3DTTFF_DISABLE, core.stateCache->stageState(0, D3DTSS_TEXTURETRANSFORMFLAGS));

  // One pixel a unit.
  box_over_ground_test::expectBoxOverGroundHeights(image);
  renderer.release();
  EXPECT_EQ(nullptr, renderer.heightStages().ramp());
}

}  // namespace
