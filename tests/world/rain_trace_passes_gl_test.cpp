// A rain map segment traced through the engine on the OpenGL device, on the
// fixed-function path and with shader programs on: the render core's
// "ProcRainMap" target, the top-down pass of a scene object whose element
// draws through the element context pass (the height stages, or
// "VS_RAINMAP" with "PS_RAINMAP" built from the sample's sources), and the
// read-back. Both give the same pixels, the heights of the highest
// surfaces over the bottom worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/element_passes.h"
#include "render/material_instance.h"
#include "render/model_element_instance.h"
#include "render/render_core.h"
#include "render/render_state_cache.h"
#include "render/shader_constant_names.h"
#include "render/shader_manager.h"
#include "render/vertex_data.h"
#include "render/video_system.h"
#include "tests/files/package_fixture.h"
#include "tests/render/opengl_backend_choice.h"
#include "tests/render/render_core_fixture.h"
#include "tests/render/shader_package_fixture.h"
#include "tests/support/test_support.h"
#include "tests/world/box_over_ground_scene.h"
#include "tools/shaderpack/shader_build.h"
#include "world/rain_segment_renderer.h"

using namespace platform;

namespace rain_trace_passes_test {

using SlabVertex = box_over_ground_test::SceneVertex;

// A scene element of two flat quads drawn as a model element draws: its
// world matrices (the identity) into the programs, or its world transform
// for the stages, then the draw through the core's commit. The box top 2
// high over x -1.5..1.5, z -1..1 comes first, then the ground at 0 over
// x -4..4, z -2..2, so that the depth test decides.
class SlabElement final : public ModelElementInstance {
 public:
  explicit SlabElement(IDirect3DDevice9* device) : m_device(device) {
    const D3DVERTEXELEMENT9 position[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    m_device->CreateVertexDeclaration(position, &m_declaration);
    const auto& quads = box_over_ground_test::kBoxOverGround;
    m_device->CreateVertexBuffer(sizeof quads, 0, 0, D3DPOOL_MANAGED, &m_buffer, nullptr);
    void* data = nullptr;
    if (m_buffer && m_buffer->Lock(0, sizeof quads, &data, 0) == D3D_OK) {
      std::memcpy(data, quads, sizeof quads);
      m_buffer->Unlock();
    }
  }
  ~SlabElement() override {
    if (m_buffer) m_buffer->Release();
    if (m_declaration) m_declaration->Release();
  }

  int32_t boneCount(int32_t) const override { return 0; }
  int32_t lightCount() const override { return 0; }
  uint32_t lightFlags(int32_t) const override { return 0; }
  bool render(ObjectContext*, MaterialInstance&, int32_t, ShaderProgram* vertex, ShaderProgram*,
              int32_t, int32_t, int32_t) override {
    ++rendered;
    const D3DMATRIX world = identityMatrix();
    if (VertexData* b = vertex ? vertex->binding(shader_constant::kMWorld) : nullptr) {
      b->setMatrix(world, kMatrixPlain);
    }
    if (VertexData* b =
            vertex ? vertex->binding(shader_constant::kMWorldViewProjection) : nullptr) {
      b->setMatrix(world, kMatrixWorldViewProjection);
    }
    return true;
  }
  void setupFfpLights(ObjectContext*, MaterialInstance&, int32_t, bool, int32_t) override {
    g_renderCore->stateCache->setTransform(D3DTS_WORLD, identityMatrix());
    g_renderCore->stateCache->setRenderState(D3DRS_LIGHTING, 0);
  }
  bool drawPart(ObjectContext*, MaterialInstance&, int32_t, int32_t, int32_t) override {
    g_renderCore->commitDrawState(false);
    m_device->SetVertexDeclaration(m_declaration);
    m_device->SetStreamSource(0, m_buffer, 0, sizeof(SlabVertex));
    return m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4) == D3D_OK;
  }
  bool attachmentWorldTransform(Matrix34& transform, ObjectContext*) override {
    transform = Matrix34(1.0f);
    return true;
  }

  int rendered = 0;

 private:
  IDirect3DDevice9* m_device;
  IDirect3DVertexDeclaration9* m_declaration = nullptr;
  IDirect3DVertexBuffer9* m_buffer = nullptr;
};

// The scene object of the element: its top-down pass is the element
// context pass of its one part.
class SlabContext final : public TraceContext {
 public:
  SlabContext(RenderObjectLink* owner, Trace* trace, IDirect3DDevice9* device)
      : TraceContext(owner, "slabs", trace), element(device) {}
  bool renderShadowPass(float, float, float) override {
    ElementPassArgs args;
    args.context = this;
    args.material = &material;
    args.element = &element;
    drawn = renderElementContextPass(args);
    return true;
  }

  SlabElement element;
  MaterialInstance material;
  bool drawn = false;
};

class RainTracePassesGlTest : private OpenGLBackendChoice, public RenderCoreTest {
 protected:
  // Shader programs on or off, whatever the environment says: set after the
  // fixture's reset of the device script, and the adapters detected again
  // with it.
  explicit RainTracePassesGlTest(int programs) {
    test::d3d9Script().openGLShaders = programs;
    makeVideo();
  }
  void TearDown() override {
    renderer.release();
    links.clear();
  }

  // The segment of the scene over x -4..4, z -2..2 at one pixel a unit
  // above the bottom -10; its pixels (blue, green, red, alpha).
  std::vector<uint8_t> traceSegment(SlabContext*& context) {
    links.push_back(std::make_unique<RenderObjectLink>());
    RenderObjectLink& link = *links.back();
    link.setName("slabs");
    context = new SlabContext(&link, &trace, video->device.d3dDevice);
    context->lists = g_renderLists;
    EXPECT_TRUE(link.attach(context));
    std::vector<uint8_t> image;
    EXPECT_TRUE(renderer.prepare(8, 4));
    EXPECT_TRUE(renderer.renderSegment(0.0f, 0.0f, 8.0f, 4.0f, 12.0f, -10.0f, 8, 4, image));
    return image;
  }

  RainTargetRenderer renderer;
};

class RainTraceStagesGlTest : public RainTracePassesGlTest {
 protected:
  RainTraceStagesGlTest() : RainTracePassesGlTest(0) {}
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
};

class RainTraceProgramsGlTest : public RainTracePassesGlTest {
 protected:
  RainTraceProgramsGlTest() : RainTracePassesGlTest(1) {}
  void SetUp() override {
    // The package's tracing programs are the sample's.
    ShaderBodies bodies = fixedProgramBodies();
    for (const char* name : {"VS_RAINMAP", "PS_RAINMAP"}) {
      const bool vertex = name[0] == 'V';
      std::string errors;
      std::vector<uint32_t> words;
      ASSERT_TRUE(buildShaderProgram(std::string(testSourceDir()) + "/sample/shaders",
                                     vertex ? "rain_map.vsh" : "rain_map.psh",
                                     engineShaderDefines(), words, errors))
          << errors;
      const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
      bodies[std::string(vertex ? "vs_2_0" : "ps_2_0") + name] =
          std::vector<uint8_t>(bytes, bytes + words.size() * 4);
    }
    folder.writeFile("game.dat",
                     makePackage({FixtureSection(
                         ".sbin", {FixtureFile("shaders_0050", shaderContainerBytes(bodies))})}));
    ASSERT_TRUE(database.init(false));
    ASSERT_NO_FATAL_FAILURE(start());
  }
};

TEST_F(RainTraceStagesGlTest, TheFixedFunctionTraceWritesTheHeights) {
  ASSERT_TRUE(video->device.isFixedFunction());
  SlabContext* context = nullptr;
  const std::vector<uint8_t> image = traceSegment(context);
  EXPECT_TRUE(context->drawn);
  box_over_ground_test::expectBoxOverGroundHeights(image);
}

TEST_F(RainTraceProgramsGlTest, TheTracingProgramsWriteTheSameHeights) {
  ASSERT_FALSE(video->device.isFixedFunction());
  SlabContext* context = nullptr;
  const std::vector<uint8_t> image = traceSegment(context);
  EXPECT_TRUE(context->drawn);
  EXPECT_EQ(1, context->element.rendered);
  // The programs drew: the tracing vertex program holds the bottom, which
  // the element's pass left as the renderer set it.
  ShaderProgram& vertex = core.shaderManager->vertexProgram(2);
  ASSERT_NE(nullptr, vertex.vertexShader());
  const auto* bottom = dynamic_cast<const VertexDataVector*>(vertex.binding(shader_constant::kVTT1));
  ASSERT_NE(nullptr, bottom);
  EXPECT_EQ(std::vector<float>(bottom->value, bottom->value + 4),
            (std::vector<float>{0.0f, -10.0f, 0.0f, 0.0f}));
  box_over_ground_test::expectBoxOverGroundHeights(image);
}

}  // namespace rain_trace_passes_test
