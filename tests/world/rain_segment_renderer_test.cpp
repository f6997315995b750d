// The rain tracer's renderer on the render core: the "ProcRainMap" slot and
// its target, the top-down pass of each segment, the read-back of what the
// device holds into the segment's BGRA image, and the failures on the way.
// The software device draws no pixels of its own; a test object clears a
// rectangle of the target while the pass runs, so that the read-back has
// something to find.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/folders.h"
#include "core/path_table.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_software/software_device.h"
#include "render/render_state_cache.h"
#include "render/shader_constant_names.h"
#include "render/vertex_data.h"
#include "render/texture_manager.h"
#include "render/video_system.h"
#include "tests/render/proc_hdr_fixture.h"
#include "tests/support/test_support.h"
#include "world/rain_map_data.h"
#include "world/rain_map_tracer.h"
#include "world/rain_segment_renderer.h"
#include "world/scene.h"

using namespace platform;
using namespace platform::test;

namespace {

// An object whose top-down pass notes the area's values and, when the area's
// centre x lies at or above `paintFromX`, clears `rect` of the current
// target to `colour`.
class PaintingContext : public TraceContext {
 public:
  PaintingContext(RenderObjectLink* owner, Trace* trace) : TraceContext(owner, "paint", trace) {}
  bool renderShadowPass(float x, float z, float a) override {
    passes.push_back({x, z, a});
    if (x >= paintFromX) {
      g_video->device.d3dDevice->Clear(1, &rect, D3DCLEAR_TARGET, colour, 1.0f, 0);
    }
    return true;
  }
  struct Pass {
    float x, z, a;
  };
  std::vector<Pass> passes;
  D3DRECT rect;
  D3DCOLOR colour = 0x7F010203;  // alpha 0x7F, red 1, green 2, blue 3
  float paintFromX = -1.0e9f;
};

class RainSegmentRendererTest : public ProcHdrCoreTest {
 protected:
  ~RainSegmentRendererTest() override {
    renderer.release();
    d3d9Script().failures.clear();
  }

  void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWith(1280, 1024)); }

  PaintingContext& addPainter(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    links.push_back(std::make_unique<RenderObjectLink>());
    RenderObjectLink& link = *links.back();
    link.setName("painter");
    auto* context = new PaintingContext(&link, &trace);
    context->lists = g_renderLists;
    context->rect.x1 = x1;
    context->rect.y1 = y1;
    context->rect.x2 = x2;
    context->rect.y2 = y2;
    EXPECT_TRUE(link.attach(context));
    return *context;
  }

  // The tracing pass's vertex program with its vTT1 constant.
  ShaderProgram& loadTraceProgram() {
    static TestShaderHost host;  // outlives every core, as the programs need
    host.currentDevice = video->device.d3dDevice;
    host.otherCache = core.stateCache.get();
    ShaderBodyConstant tt1;
    tt1.name = "vTT1";
    tt1.registerIndex = 8;
    host.bodies.bodies["vs_2_0VS_RAINMAP"] = writeShaderBodyBytes(kVertexShader20, {tt1});
    ShaderProgram& program = core.shaderManager->vertexProgram(2);
    program.release();
    program.initVertex(host, 2, "VS_RAINMAP");
    EXPECT_TRUE(program.load(true));
    return program;
  }

  DXTextureHandler* target() { return renderer.slot().currentHandler(); }

  static std::vector<uint8_t> pixelAt(const std::vector<uint8_t>& image, int width, int x,
                                      int y) {
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return std::vector<uint8_t>(image.begin() + long(at), image.begin() + long(at) + 4);
  }

  RainTargetRenderer renderer;
};

TEST_F(RainSegmentRendererTest, ASegmentIsDrawnFromAboveAndReadBackIntoItsImage) {
  PaintingContext& painter = addPainter(2, 1, 5, 3);
  ShaderProgram& trace = loadTraceProgram();
  ASSERT_TRUE(renderer.prepare(8, 4));
  ASSERT_NE(target(), nullptr);
  EXPECT_EQ(target()->name, "procrainmap");
  EXPECT_STREQ(renderer.slot().setupName, "procrainmap");

  clearD3D9Calls();
  std::vector<uint8_t> image;
  ASSERT_TRUE(renderer.renderSegment(10.0f, 20.0f, 8.0f, 4.0f, 30.0f, -5.0f, 8, 4, image));

  // One pass of the scene's objects over the segment, with the bottom.
  ASSERT_EQ(painter.passes.size(), 1u);
  EXPECT_FLOAT_EQ(painter.passes[0].x, 10.0f);
  EXPECT_FLOAT_EQ(painter.passes[0].z, 20.0f);
  EXPECT_FLOAT_EQ(painter.passes[0].a, -5.0f);
  // The bottom is the tracing pass's constant (0, bottom, 0, 0).
  const auto* bottom = dynamic_cast<const VertexDataVector*>(trace.binding(shader_constant::kVTT1));
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(std::vector<float>(bottom->value, bottom->value + 4),
            (std::vector<float>{0.0f, -5.0f, 0.0f, 0.0f}));

  // The target: one 8 x 4 level of A8R8G8B8.
  ASSERT_NE(target()->texture, nullptr);
  D3DSURFACE_DESC desc{};
  static_cast<IDirect3DTexture9*>(target()->texture)->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 8u);
  EXPECT_EQ(desc.Height, 4u);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);

  // The view's far corner (x + w/2, z + d/2) is the clip corner (1, -1).
  const D3DMATRIX& p = core.stateCache->transform(D3DTS_PROJECTION);
  const float cx = 14.0f * p.m[0][0] + 22.0f * p.m[2][0] + p.m[3][0];
  const float cy = 14.0f * p.m[0][1] + 22.0f * p.m[2][1] + p.m[3][1];
  EXPECT_FLOAT_EQ(cx, 1.0f);
  EXPECT_FLOAT_EQ(cy, -1.0f);

  // Read back through a system-memory copy of the segment's size.
  const std::vector<D3D9Call> copies = d3d9Calls("CreateOffscreenPlainSurface");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].args[0], 8.0);
  EXPECT_EQ(copies[0].args[1], 4.0);
  EXPECT_EQ(copies[0].args[2], double(D3DFMT_A8R8G8B8));
  EXPECT_EQ(copies[0].args[3], double(D3DPOOL_SYSTEMMEM));
  EXPECT_EQ(d3d9Calls("GetRenderTargetData").size(), 1u);

  // Blue, green, red, alpha; the painted rectangle and nothing else.
  ASSERT_EQ(image.size(), size_t(8 * 4 * 4));
  const std::vector<uint8_t> painted = {3, 2, 1, 0x7F}, cleared = {0, 0, 0, 0};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(pixelAt(image, 8, x, y), inside ? painted : cleared) << x << "," << y;
    }
  }
}

TEST_F(RainSegmentRendererTest, TheTracerRendersEverySegmentThroughTheTarget) {
  // Two segments of 1024 x 8 across; only the second is painted.
  PaintingContext& painter = addPainter(0, 0, 1024, 8);
  painter.paintFromX = 0.0f;
  TempDir user;
  paths.set(PATH_USER_FOLDER, user.engine());
  RainMapTracer tracer;
  LogCapture log;
  ASSERT_TRUE(tracer.init(2048, 8, &renderer));
  ASSERT_EQ(tracer.segmentsAcross(), 2);
  ASSERT_EQ(tracer.segmentsDown(), 1);
  clearD3D9Calls();
  ASSERT_TRUE(tracer.trace(0.0f, 0.0f, 200.0f, 10.0f, 20.0f, -10.0f));

  ASSERT_EQ(painter.passes.size(), 2u);
  EXPECT_FLOAT_EQ(painter.passes[0].x, -50.0f);
  EXPECT_FLOAT_EQ(painter.passes[1].x, 50.0f);
  for (const PaintingContext::Pass& pass : painter.passes) {
    EXPECT_FLOAT_EQ(pass.z, 0.0f);
    EXPECT_FLOAT_EQ(pass.a, -10.0f);
  }
  for (const D3D9Call& copy : d3d9Calls("CreateOffscreenPlainSurface")) {
    EXPECT_EQ(copy.args[0], 1024.0);
    EXPECT_EQ(copy.args[1], 8.0);
  }
  EXPECT_EQ(d3d9Calls("GetRenderTargetData").size(), 2u);
  EXPECT_TRUE(log.has("Rain map segment [0_0] is empty"));
  EXPECT_FALSE(log.has("Rain map segment [1_0] is empty"));

  // The segment that hit a surface is kept as a picture beside the logs:
  // an 18-byte header (plain, 1024 x 8, 32 bits, rows top down) and the
  // pixels as traced.
  EXPECT_FALSE(std::filesystem::exists(user.hostPath("log/RainMap/rain0_0.tga")));
  const std::string picture = user.readFile("log/RainMap/rain1_0.tga");
  ASSERT_GE(picture.size(), size_t(18 + 1024 * 8 * 4));
  const std::vector<uint8_t> header(picture.begin(), picture.begin() + 18);
  EXPECT_EQ(header, (std::vector<uint8_t>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x04, 8, 0,
                                          32, 0x28}));
  EXPECT_EQ(std::vector<uint8_t>(picture.begin() + 18, picture.begin() + 22),
            (std::vector<uint8_t>{3, 2, 1, 0x7F}));

  // Red 1, green 2, blue 3 over the bottom, in millimetres.
  const float painted = float((65025 + 2 * 255 + 3) * 0.001) - 10.0f;
  EXPECT_FLOAT_EQ(tracer.heightAt(60.0f, 2.0f), painted);
  EXPECT_FLOAT_EQ(tracer.heightAt(-60.0f, 2.0f), kRainNoSurface);

  // The tracer's release lets go of the target.
  tracer.release();
  EXPECT_EQ(target(), nullptr);
  DXTextureHandler* registered = core.textureManager->findHandler("procrainmap");
  ASSERT_NE(registered, nullptr);
  EXPECT_EQ(registered->texture, nullptr);
  EXPECT_EQ(registered->references, 0);
}

TEST_F(RainSegmentRendererTest, AFailedReadBackIsReported) {
  addPainter(0, 0, 4, 4);
  struct Case {
    const char* method;
    HRESULT result;
    int times;
    bool ok;
    const char* message;
    size_t readTries;
  } cases[] = {
      {"GetRenderTargetData", E_FAIL, -1, false, "Can't get rain map surface", 1},
      {"CreateOffscreenPlainSurface", E_OUTOFMEMORY, -1, false, "Can't get rain map surface", 0},
      {"Texture::GetSurfaceLevel", E_FAIL, -1, false, "Can't get rain map surface", 0},
      // A device still drawing is asked again, a bounded number of times.
      {"GetRenderTargetData", D3DERR_WASSTILLDRAWING, 2, true, nullptr, 3},
      {"GetRenderTargetData", D3DERR_WASSTILLDRAWING, -1, false, "Can't get rain map surface",
       size_t(RainTargetRenderer::kReadBackTries)},
      {"Surface::LockRect", E_FAIL, -1, false, "Can't lock render surface", 1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(renderer.prepare(4, 4)) << c.method;
    D3D9Failure failure;
    failure.result = c.result;
    failure.times = c.times;
    d3d9Script().failures[c.method] = failure;
    std::vector<uint8_t> image(4 * 4 * 4, 9);
    LogCapture log;
    clearD3D9Calls();
    EXPECT_EQ(renderer.renderSegment(0.0f, 0.0f, 4.0f, 4.0f, 10.0f, 0.0f, 4, 4, image), c.ok)
        << c.method;
    d3d9Script().failures.clear();
    EXPECT_EQ(d3d9Calls("GetRenderTargetData").size(), c.readTries) << c.method;
    if (c.message) {
      EXPECT_TRUE(log.has(c.message)) << c.method;
    } else {
      EXPECT_EQ(image.size(), size_t(4 * 4 * 4));
      EXPECT_EQ(pixelAt(image, 4, 1, 1), (std::vector<uint8_t>{3, 2, 1, 0x7F}));
    }
    renderer.release();
  }
  // A refused lock drops the image.
  ASSERT_TRUE(renderer.prepare(4, 4));
  d3d9Script().failures["Surface::LockRect"] = D3D9Failure();
  std::vector<uint8_t> image(64, 9);
  EXPECT_FALSE(renderer.renderSegment(0.0f, 0.0f, 4.0f, 4.0f, 10.0f, 0.0f, 4, 4, image));
  EXPECT_TRUE(image.empty());
}

TEST_F(RainSegmentRendererTest, WithoutItsTargetNothingIsTraced) {
  addPainter(0, 0, 4, 4);
  LogCapture log;
  std::vector<uint8_t> image;
  // Never prepared: no target to render with.
  EXPECT_FALSE(renderer.renderSegment(0.0f, 0.0f, 4.0f, 4.0f, 10.0f, 0.0f, 4, 4, image));
  EXPECT_TRUE(log.has("Empty rain map texture handler"));
  EXPECT_TRUE(d3d9Draws().empty());

  // A device that refuses the target's texture fails the segment in the
  // tracer's words.
  RainMapTracer tracer;
  ASSERT_TRUE(tracer.init(4, 4, &renderer));
  D3D9Failure refused;
  refused.result = E_OUTOFMEMORY;
  d3d9Script().failures["CreateTexture"] = refused;
  log.clear();
  EXPECT_FALSE(tracer.trace(0.0f, 0.0f, 4.0f, 4.0f, 10.0f, 0.0f));
  d3d9Script().failures.clear();
  EXPECT_TRUE(log.has("Can't generate rain map [0:0]"));
  EXPECT_TRUE(log.has("Can't render rain segment [0:0]"));
  EXPECT_EQ(target(), nullptr);

  // With the texture manager allocated the target is made when the slot
  // takes it; a refusal then fails the preparation.
  ASSERT_NO_FATAL_FAILURE(setupTargets());
  d3d9Script().failures["CreateTexture"] = refused;
  log.clear();
  EXPECT_FALSE(tracer.init(4, 4, &renderer));
  d3d9Script().failures.clear();
  EXPECT_TRUE(log.has("Can't initialize rain trace render map"));
  EXPECT_EQ(target(), nullptr);
}

TEST_F(RainSegmentRendererTest, GenerationTracesWithTheRenderCoresTargetByDefault) {
  PaintingContext& painter = addPainter(0, 0, 8, 8);
  RainSegmentRenderer* standard = RainMapData::segmentRenderer();
  ASSERT_NE(dynamic_cast<RainTargetRenderer*>(standard), nullptr);
  RainMapData data("game");
  data.setup().samplesPerUnit = 2;
  TempDir root;
  LogCapture log;
  clearD3D9Calls();
  // 20 x 10 units at 2 samples a unit: one segment of 64 x 32 pixels.
  EXPECT_TRUE(data.generateOver(Vector3(-10, 0, -5), Vector3(10, 2, 5), standard, root.engine()));
  EXPECT_TRUE(log.has("Rain map render tracer is DONE"));
  // The painted corner (8 x 8 of 64 x 32 pixels: 2.5 x 2.5 units at the
  // low x, low z corner) is the only ground the written grid holds: the
  // 3 x 3 sub-cells it reaches, where the 5 x 5 samples below 2.5 units
  // lie (65025 + 2 x 255 + 3) mm over the bottom and the others on none.
  EXPECT_TRUE(fileExists(root.enginePath("game.raindata")));
  EXPECT_EQ(9, data.grid().storedSubCells());
  const int16_t painted = rainSampleOf(float((65025 + 2 * 255 + 3) * 0.001) - 10.0f);
  EXPECT_EQ(25, std::count(data.grid().samples.begin(), data.grid().samples.end(), painted));
  EXPECT_EQ(9 * 4 - 25, std::count(data.grid().samples.begin(), data.grid().samples.end(),
                                   kRainNoSurfaceSample));
  ASSERT_EQ(painter.passes.size(), 1u);
  EXPECT_FLOAT_EQ(painter.passes[0].a, -10.0f);
  const std::vector<D3D9Call> copies = d3d9Calls("CreateOffscreenPlainSurface");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].args[0], 64.0);
  EXPECT_EQ(copies[0].args[1], 32.0);
  // Released with the tracer.
  DXTextureHandler* registered = core.textureManager->findHandler("procrainmap");
  ASSERT_NE(registered, nullptr);
  EXPECT_EQ(registered->references, 0);
  EXPECT_EQ(registered->texture, nullptr);
}

TEST_F(RainSegmentRendererTest, AScenesRainMapIsNotTracedOnTheRecordingDevice) {
  // The software device records draws and rasterises none: a trace through
  // it would find no surface anywhere, so the scene's generation refuses
  // before it sizes or renders anything.
  PaintingContext& painter = addPainter(0, 0, 8, 8);
  ASSERT_NE(nullptr, dynamic_cast<SoftwareDevice9*>(video->device.d3dDevice));
  EXPECT_FALSE(renderDeviceDrawsPixels());
  Scene scene("game");
  RainMapData data("game");
  data.setup().samplesPerUnit = 2;
  LogCapture log;
  clearD3D9Calls();
  EXPECT_FALSE(data.generate(scene));
  EXPECT_TRUE(log.has("Can't generate rain map [game]: the render device draws no pixels"));
  EXPECT_FALSE(log.has("Detected scene bounds:"));
  EXPECT_TRUE(painter.passes.empty());
  EXPECT_TRUE(d3d9Calls("CreateOffscreenPlainSurface").empty());
  EXPECT_EQ(0, data.grid().cellCount());
  scene.release();
}

}  // namespace
