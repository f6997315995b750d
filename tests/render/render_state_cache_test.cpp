// The render state cache against the software device, read from the
// device's record: one call per change, the "not set" value never sent,
// indices that stay bound, the coordinate index under shaders, transforms
// compared byte by byte, the reset's direct calls, the flush order, the
// virtual viewport and the transform stack; and the render core's steps
// that make the cache ready.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/path_table.h"
#include "files/file_database.h"
#include "render/render_state_cache.h"
#include "tests/render/render_test_values.h"
#include "tests/render/video_fixture.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"
#include "tests/support/package_roots.h"

using namespace platform;

namespace {

class StateCacheTest : public VideoTest {
 protected:
  // A device of 1024 x 768 with the cache made ready as at start-up.
  void start(int details = 2, int aa = 0) {
    makeVideo();
    video->profile().details = details;
    video->profile().aa = aa;
    ASSERT_TRUE(core.initialize(1, 0));
    ASSERT_NE(nullptr, softDevice());
    test::clearD3D9Calls();
  }

  RenderStateCache& cache() { return *core.stateCache; }

  // The recorded calls of one method, each as its arguments.
  static std::vector<std::vector<double>> argsOf(const std::string& method) {
    std::vector<std::vector<double>> out;
    for (const test::D3D9Call& call : test::d3d9Calls(method)) out.push_back(call.args);
    return out;
  }

  IDirect3DVertexShader9* makeVertexShader() {
    const uint32_t code[] = {D3DVS_VERSION(1, 1), 0x0000FFFFu};
    IDirect3DVertexShader9* shader = nullptr;
    EXPECT_EQ(D3D_OK, softDevice()->CreateVertexShader(code, &shader));
    return shader;
  }
};

D3DLIGHT9 pointLight(float x) {
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_POINT;
  l.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
  l.Position = D3DVECTOR{x, 0.0f, 0.0f};
  l.Range = 5.0f;
  l.Attenuation0 = 1.0f;
  return l;
}

// Declarations of two layouts made on the device, with names.
class TwoLayouts : public VertexDeclarationSource {
 public:
  explicit TwoLayouts(IDirect3DDevice9* device) {
    const D3DVERTEXELEMENT9 a[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                   D3DDECL_END()};
    const D3DVERTEXELEMENT9 b[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                   {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                   D3DDECL_END()};
    device->CreateVertexDeclaration(a, &declarations[0]);
    device->CreateVertexDeclaration(b, &declarations[1]);
  }
  ~TwoLayouts() override {
    for (IDirect3DVertexDeclaration9* d : declarations) {
      if (d) d->Release();
    }
  }
  IDirect3DVertexDeclaration9* declaration(int layout) override {
    return layout >= 0 && layout < 2 ? declarations[layout] : nullptr;
  }
  const char* layoutName(int layout) override { return layout == 0 ? "P" : "PT"; }

  IDirect3DVertexDeclaration9* declarations[2] = {};
};

// Fits the back buffer into a 16:9 band, as a fixed-aspect camera does.
class LetterboxCamera : public VideoCameraService {
 public:
  void fitViewportAspect(D3DVIEWPORT9& viewport, float a, float b) override {
    const uint32_t height = viewport.Width * 9 / 16;
    viewport.Y = (viewport.Height - height) / 2;
    viewport.Height = height;
  }
};

}  // namespace

TEST_F(StateCacheTest, TheRenderCoreReadiesTheCacheAtCreationAndWithTheDeviceObjects) {
  // The second phase loads the shader package from the package beside the
  // program.
  TempDir folder;
  folder.writeFile("game.dat", shaderGamePackage());
  PathTable paths;
  setPackageRoots(paths, folder.engine());
  FileDatabase database;
  PathTable* savedPaths = g_paths;
  FileDatabase* savedDatabase = g_fileDatabase;
  g_paths = &paths;
  g_fileDatabase = &database;
  struct Restore {
    PathTable* paths;
    FileDatabase* database;
    ~Restore() {
      g_paths = paths;
      g_fileDatabase = database;
    }
  } restore{savedPaths, savedDatabase};
  ASSERT_TRUE(database.init(false));
  makeVideo();
  ASSERT_TRUE(core.initialize(1, 0));
  // The reset's first direct call reached the new device.
  ASSERT_FALSE(test::d3d9Calls("SetTexture").empty());
  EXPECT_EQ(uint32_t(D3DBLEND_ONE), softDevice()->state().renderState(D3DRS_DESTBLEND));
  test::clearD3D9Calls();
  ASSERT_TRUE(core.initialize(1, 1));
  EXPECT_TRUE(test::d3d9Calls("SetRenderState").empty());
  ASSERT_TRUE(core.loadDeviceObjects());
  EXPECT_EQ(8u, test::d3d9Calls("SetTexture").size());
  // A lost device is made again with its device objects, and so the cache
  // is reset on the new device.
  test::loseD3D9Devices(0);
  frame();
  frame();
  test::clearD3D9Calls();
  frame();
  EXPECT_EQ(DEVICE_READY, video->state);
  EXPECT_EQ(uint32_t(D3DBLEND_ONE), softDevice()->state().renderState(D3DRS_DESTBLEND));
  EXPECT_EQ(0u, softDevice()->state().renderState(D3DRS_LIGHTING));
}

TEST_F(StateCacheTest, ResetMakesItsDirectCalls) {
  struct Case {
    int aa;
    uint32_t antialias;
  };
  for (const Case& c : {Case{0, 0}, Case{2, 1}}) {
    start(2, c.aa);
    ASSERT_TRUE(cache().reset());
    // The states the cache does not track go straight to the device, in
    // this order, before any tracked one.
    const std::vector<std::vector<double>> expected = {
        {double(D3DRS_LASTPIXEL), 1},
        {double(D3DRS_STENCILENABLE), 0},
        {double(D3DRS_NORMALIZENORMALS), 0},
        {double(D3DRS_SPECULARMATERIALSOURCE), 0},
        {double(D3DRS_EMISSIVEMATERIALSOURCE), 0},
        {double(D3DRS_AMBIENTMATERIALSOURCE), 1},
        {double(D3DRS_DIFFUSEMATERIALSOURCE), 0},
        {double(D3DRS_VERTEXBLEND), 0},
        {double(D3DRS_CLIPPLANEENABLE), 0},
        {double(D3DRS_POINTSPRITEENABLE), 0},
        {double(D3DRS_INDEXEDVERTEXBLENDENABLE), 0},
        {double(D3DRS_TWEENFACTOR), 0},
        {double(D3DRS_TWOSIDEDSTENCILMODE), 0},
        {double(D3DRS_DEPTHBIAS), 0},
        {double(D3DRS_SEPARATEALPHABLENDENABLE), 0},
        {double(D3DRS_MULTISAMPLEANTIALIAS), double(c.antialias)},
        {double(D3DRS_DITHERENABLE), 1},
    };
    const std::vector<std::vector<double>> renderStates = argsOf("SetRenderState");
    ASSERT_GE(renderStates.size(), expected.size());
    EXPECT_EQ(expected,
              std::vector<std::vector<double>>(renderStates.begin(),
                                               renderStates.begin() + expected.size()))
        << "aa " << c.aa;

    // Per texture stage 0 to 7: no texture, the bump states 0 and three
    // sampler states the cache does not track.
    EXPECT_EQ(8u, test::d3d9Calls("SetTexture").size());
    for (const std::vector<double>& call : argsOf("SetTexture")) EXPECT_EQ(0.0, call[1]);
    const std::vector<std::vector<double>> samplers = argsOf("SetSamplerState");
    for (uint32_t stage = 0; stage < 8; ++stage) {
      auto has = [&](D3DSAMPLERSTATETYPE type, double value) {
        const std::vector<double> call{double(stage), double(type), value};
        return std::find(samplers.begin(), samplers.end(), call) != samplers.end();
      };
      EXPECT_TRUE(has(D3DSAMP_SRGBTEXTURE, 0)) << stage;
      EXPECT_TRUE(has(D3DSAMP_ELEMENTINDEX, 0)) << stage;
      EXPECT_TRUE(has(D3DSAMP_DMAPOFFSET, 256)) << stage;
      for (D3DTEXTURESTAGESTATETYPE bump :
           {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11,
            D3DTSS_BUMPENVLSCALE, D3DTSS_BUMPENVLOFFSET}) {
        EXPECT_EQ(0u, softDevice()->state().stageState(stage, bump));
      }
      // The tracked stage and sampler states reached the device too.
      EXPECT_EQ(uint32_t(D3DTOP_DISABLE), softDevice()->state().stageState(stage, D3DTSS_COLOROP));
      EXPECT_EQ(uint32_t(D3DTEXF_LINEAR),
                softDevice()->state().samplerState(stage, D3DSAMP_MIPFILTER));
    }
    const platform::DeviceState& s = softDevice()->state();
    EXPECT_EQ(bitsOf(100.0f), s.renderState(D3DRS_FOGSTART));
    EXPECT_EQ(uint32_t(D3DCMP_LESSEQUAL), s.renderState(D3DRS_ZFUNC));
    EXPECT_EQ(0u, s.renderState(D3DRS_LIGHTING));
    EXPECT_EQ(1.0f, s.material.Diffuse.r);
    EXPECT_EQ(1.0f, s.material.Ambient.a);
    EXPECT_EQ(0.0f, s.material.Specular.r);
  }
}

TEST_F(StateCacheTest, WithoutADeviceNothingIsSent) {
  RenderStateCache alone;
  EXPECT_TRUE(alone.initialize());
  EXPECT_FALSE(alone.reset());
  alone.setRenderState(D3DRS_ZENABLE, 1);
  alone.flush();
  EXPECT_TRUE(test::d3d9Calls().empty());
}

TEST_F(StateCacheTest, TheSameValueWrittenTwiceGivesOneCall) {
  start();
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(D3D_OK, softDevice()->CreateVertexBuffer(60, 0, 0, D3DPOOL_MANAGED, &vb, nullptr));
  IDirect3DVertexShader9* shader = makeVertexShader();
  D3DMATRIX world = identityMatrix();
  world.m[3][1] = 2.0f;
  D3DMATERIAL9 material{};
  material.Power = 3.0f;
  D3DVIEWPORT9 viewport{10, 20, 300, 200, 0.0f, 1.0f};
  const D3DLIGHT9 light = pointLight(1.0f);
  struct Case {
    const char* method;
    std::function<void(RenderStateCache&)> write;
  };
  const Case cases[] = {
      {"SetRenderState", [](RenderStateCache& c) { c.setRenderState(D3DRS_CULLMODE, D3DCULL_CW); }},
      {"SetSamplerState",
       [](RenderStateCache& c) { c.setSamplerState(12, D3DSAMP_MAXANISOTROPY, 8); }},
      {"SetTextureStageState",
       [](RenderStateCache& c) { c.setStageState(3, D3DTSS_COLOROP, D3DTOP_MODULATE); }},
      {"SetTransform", [&](RenderStateCache& c) { c.setTransform(D3DTS_WORLD, world); }},
      {"SetLight", [&](RenderStateCache& c) { c.setLight(2, light); }},
      {"LightEnable", [](RenderStateCache& c) { c.enableLight(6, true); }},
      {"SetMaterial", [&](RenderStateCache& c) { c.setMaterial(material); }},
      {"SetViewport", [&](RenderStateCache& c) { c.setViewport(viewport); }},
      {"SetStreamSource", [&](RenderStateCache& c) { c.setVertexStream(vb, kNoVertexLayout, 20); }},
      {"SetVertexShader", [&](RenderStateCache& c) { c.setVertexShader(shader); }},
  };
  for (const Case& c : cases) {
    test::clearD3D9Calls();
    c.write(cache());
    cache().flush();
    c.write(cache());
    cache().flush();
    cache().flush();
    EXPECT_EQ(1u, test::d3d9Calls(c.method).size()) << c.method;
  }
  cache().forgetBuffers();
  cache().flush();
  vb->Release();
  shader->Release();
}

TEST_F(StateCacheTest, AValueWrittenBackBeforeTheFlushSendsNothing) {
  start();
  const D3DMATRIX held = softDevice()->state().transform(D3DTS_WORLD);
  D3DMATRIX moved = held;
  moved.m[3][0] = 4.0f;
  struct Case {
    const char* method;
    std::function<void(RenderStateCache&)> change, back;
  };
  const Case cases[] = {
      {"SetRenderState", [](RenderStateCache& c) { c.setRenderState(D3DRS_ZFUNC, D3DCMP_GREATER); },
       [](RenderStateCache& c) { c.setRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL); }},
      {"SetSamplerState",
       [](RenderStateCache& c) { c.setSamplerState(3, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP); },
       [](RenderStateCache& c) { c.setSamplerState(3, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP); }},
      {"SetTextureStageState",
       [](RenderStateCache& c) { c.setStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE); },
       [](RenderStateCache& c) { c.setStageState(1, D3DTSS_COLORARG1, 0); }},
      {"SetTransform", [&](RenderStateCache& c) { c.setTransform(D3DTS_WORLD, moved); },
       [&](RenderStateCache& c) { c.setTransform(D3DTS_WORLD, held); }},
  };
  for (const Case& c : cases) {
    test::clearD3D9Calls();
    c.change(cache());
    c.back(cache());
    cache().flush();
    EXPECT_TRUE(test::d3d9Calls(c.method).empty()) << c.method;
    // Changed for good, it goes out once.
    c.change(cache());
    cache().flush();
    cache().flush();
    EXPECT_EQ(1u, test::d3d9Calls(c.method).size()) << c.method;
    c.back(cache());
    cache().flush();
  }
}

TEST_F(StateCacheTest, AfterInvalidatingEveryWantedValueIsSentAgain) {
  start();
  D3DMATRIX world = identityMatrix();
  world.m[3][1] = 2.0f;
  cache().setRenderState(D3DRS_ZWRITEENABLE, 0);
  cache().setSamplerState(9, D3DSAMP_MAXANISOTROPY, 4);
  cache().setStageState(6, D3DTSS_COLOROP, D3DTOP_ADD);
  cache().setTransform(D3DTS_WORLD, world);
  cache().flush();
  cache().invalidate();
  test::clearD3D9Calls();
  // Written again with the same values, and not written at all: both go,
  // but for the render states never set.
  cache().setRenderState(D3DRS_ZWRITEENABLE, 0);
  cache().flush();
  const size_t set = size_t(std::count_if(
      std::begin(kTrackedRenderStates), std::end(kTrackedRenderStates),
      [&](D3DRENDERSTATETYPE state) { return cache().renderState(state) != 0xFFFFFFFFu; }));
  EXPECT_LT(size_t(30), set);
  const std::vector<std::vector<double>> renders = argsOf("SetRenderState");
  EXPECT_EQ(set, renders.size());
  EXPECT_NE(renders.end(), std::find(renders.begin(), renders.end(),
                                     std::vector<double>{double(D3DRS_ZWRITEENABLE), 0}));
  const std::vector<std::vector<double>> samplers = argsOf("SetSamplerState");
  EXPECT_EQ(size_t(kCachedSamplers * kCachedSamplerStates), samplers.size());
  EXPECT_NE(samplers.end(), std::find(samplers.begin(), samplers.end(),
                                      std::vector<double>{9, double(D3DSAMP_MAXANISOTROPY), 4}));
  const std::vector<std::vector<double>> stages = argsOf("SetTextureStageState");
  EXPECT_EQ(size_t(kCachedStages * kCachedStageStates), stages.size());
  EXPECT_NE(stages.end(), std::find(stages.begin(), stages.end(),
                                    std::vector<double>{6, double(D3DTSS_COLOROP), D3DTOP_ADD}));
  // Transforms equal to the applied ones stay unsent; the world is not.
  EXPECT_EQ(0, std::memcmp(&world, &softDevice()->state().transform(D3DTS_WORLD), sizeof world));
  test::clearD3D9Calls();
  cache().flush();
  EXPECT_TRUE(test::d3d9Calls().empty());
}

TEST_F(StateCacheTest, TheNotSetValueIsNeverSent) {
  start();
  ASSERT_TRUE(cache().reset());
  // Through the cache nothing goes out as -1: the stencil states stay
  // unset, and a blend factor wanted as 0xFFFFFFFF equals "not set".
  for (const std::vector<double>& call : argsOf("SetRenderState")) {
    EXPECT_NE(double(0xFFFFFFFFu), call[1]) << call[0];
  }
  for (D3DRENDERSTATETYPE stencil :
       {D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK,
        D3DRS_STENCILFAIL, D3DRS_STENCILPASS, D3DRS_STENCILZFAIL, D3DRS_BLENDFACTOR}) {
    for (const std::vector<double>& call : argsOf("SetRenderState")) {
      EXPECT_NE(double(stencil), call[0]);
    }
  }
  // A state written as -1 after the reset is not sent either.
  test::clearD3D9Calls();
  cache().setRenderState(D3DRS_STENCILREF, 0xFFFFFFFFu);
  cache().flush();
  EXPECT_TRUE(test::d3d9Calls("SetRenderState").empty());
  // A real value is.
  cache().setRenderState(D3DRS_STENCILREF, 3);
  cache().flush();
  EXPECT_EQ((std::vector<std::vector<double>>{{double(D3DRS_STENCILREF), 3}}),
            argsOf("SetRenderState"));
}

TEST_F(StateCacheTest, ANullIndexBufferLeavesThePreviousOneBound) {
  start();
  IDirect3DIndexBuffer9* a = nullptr;
  IDirect3DIndexBuffer9* b = nullptr;
  ASSERT_EQ(D3D_OK, softDevice()->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &a,
                                                    nullptr));
  ASSERT_EQ(D3D_OK, softDevice()->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &b,
                                                    nullptr));
  struct Step {
    IDirect3DIndexBuffer9* wanted;
    size_t calls;  // SetIndices so far
    IDirect3DIndexBuffer9* bound;
  };
  const Step steps[] = {{a, 1, a}, {nullptr, 1, a}, {a, 1, a}, {b, 2, b}, {nullptr, 2, b}};
  for (const Step& step : steps) {
    cache().setIndices(step.wanted);
    cache().flush();
    EXPECT_EQ(step.calls, test::d3d9Calls("SetIndices").size());
    EXPECT_EQ(step.bound, static_cast<IDirect3DIndexBuffer9*>(softDevice()->boundIndices()));
  }
  a->Release();
  b->Release();
}

TEST_F(StateCacheTest, TheCoordinateIndexFollowsTheStageWhileAShaderIsBound) {
  struct Case {
    int details;
    bool shader;
    uint32_t texcoord, transformFlags;  // as sent for stage 2
  };
  const Case cases[] = {
      {2, true, 2, D3DTTFF_DISABLE},
      {1, true, 2, D3DTTFF_DISABLE},
      {0, true, 5, D3DTTFF_COUNT2},
      {2, false, 5, D3DTTFF_COUNT2},
  };
  for (const Case& c : cases) {
    start(c.details);
    EXPECT_EQ(c.details == 0, cache().fixedFunctionStages);
    IDirect3DVertexShader9* shader = c.shader ? makeVertexShader() : nullptr;
    cache().setVertexShader(shader);
    cache().setStageState(2, D3DTSS_TEXCOORDINDEX, 5);
    cache().setStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    cache().flush();
    const platform::DeviceState& s = softDevice()->state();
    EXPECT_EQ(c.texcoord, s.stageState(2, D3DTSS_TEXCOORDINDEX)) << c.details << c.shader;
    EXPECT_EQ(c.transformFlags, s.stageState(2, D3DTSS_TEXTURETRANSFORMFLAGS))
        << c.details << c.shader;
    cache().clearShaders();
    cache().flush();
    if (shader) shader->Release();
  }
}

TEST_F(StateCacheTest, UnderAShaderOnlyAWrittenStageTakesItsOwnCoordinates) {
  start();
  cache().setStageState(3, D3DTSS_TEXCOORDINDEX, 0);
  cache().setStageState(4, D3DTSS_TEXCOORDINDEX, 0);
  cache().flush();
  IDirect3DVertexShader9* shader = makeVertexShader();
  cache().setVertexShader(shader);
  // Stage 3 is written with the value it holds, stage 4 not at all.
  const uint32_t op = softDevice()->state().stageState(3, D3DTSS_COLOROP);
  cache().setStageState(3, D3DTSS_COLOROP, op);
  test::clearD3D9Calls();
  cache().flush();
  EXPECT_EQ((std::vector<std::vector<double>>{{3, double(D3DTSS_TEXCOORDINDEX), 3}}),
            argsOf("SetTextureStageState"));
  EXPECT_EQ(0u, softDevice()->state().stageState(4, D3DTSS_TEXCOORDINDEX));
  cache().clearShaders();
  cache().flush();
  shader->Release();
}

TEST_F(StateCacheTest, ResettingTheSamplerStagesGivesEachItsOwnCoordinates) {
  start();
  ASSERT_EQ(0u, softDevice()->state().stageState(5, D3DTSS_TEXCOORDINDEX));
  cache().resetSamplerStages();
  cache().flush();
  for (uint32_t stage = 0; stage < 8; ++stage) {
    EXPECT_EQ(stage, softDevice()->state().stageState(stage, D3DTSS_TEXCOORDINDEX));
  }
  // Stage 0 already read set 0.
  EXPECT_EQ(7u, test::d3d9Calls("SetTextureStageState").size());
}

TEST_F(StateCacheTest, TransformsAreComparedByteByByte) {
  start();
  D3DMATRIX negativeZero = identityMatrix();
  negativeZero.m[0][1] = -0.0f;
  D3DMATRIX notANumber = identityMatrix();
  notANumber.m[2][3] = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    D3DMATRIX matrix;
    size_t calls;  // SetTransform of VIEW so far
  };
  const Case cases[] = {
      // Equal to what the reset applied.
      {"identity", identityMatrix(), 0},
      // Equal as numbers, not as bytes.
      {"negative zero", negativeZero, 1},
      {"identity again", identityMatrix(), 2},
      // Not equal as a number to itself, equal as bytes.
      {"not a number", notANumber, 3},
      {"not a number again", notANumber, 3},
  };
  for (const Case& c : cases) {
    cache().setTransform(D3DTS_VIEW, c.matrix);
    cache().flush();
    EXPECT_EQ(c.calls, test::d3d9Calls("SetTransform").size()) << c.what;
    EXPECT_EQ(0, std::memcmp(&c.matrix, &softDevice()->state().transform(D3DTS_VIEW),
                             sizeof c.matrix))
        << c.what;
  }
}

TEST_F(StateCacheTest, TheFlushSendsInItsOrder) {
  start();
  TwoLayouts layouts(softDevice());
  cache().setDeclarationSource(&layouts);
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(D3D_OK, softDevice()->CreateVertexBuffer(60, 0, 0, D3DPOOL_MANAGED, &vb, nullptr));
  ASSERT_EQ(D3D_OK, softDevice()->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib,
                                                    nullptr));
  IDirect3DVertexShader9* shader = makeVertexShader();
  test::clearD3D9Calls();
  // Written backwards.
  cache().setViewport(D3DVIEWPORT9{0, 0, 64, 64, 0.0f, 1.0f});
  D3DMATERIAL9 material{};
  material.Power = 2.0f;
  cache().setMaterial(material);
  cache().setLight(0, pointLight(2.0f));
  cache().enableLight(0, true);
  cache().setIndices(ib);
  cache().setVertexStream(vb, 1, 20);
  D3DMATRIX world = identityMatrix();
  world.m[3][2] = 1.0f;
  cache().setTransform(D3DTS_WORLD, world);
  cache().setRenderState(D3DRS_ZWRITEENABLE, 0);
  // Stage 0, whose coordinate index under the shader is what was sent.
  cache().setStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
  cache().setSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  cache().setVertexShader(shader);
  cache().flush();
  std::vector<std::string> methods;
  for (const test::D3D9Call& call : test::d3d9Calls()) methods.push_back(call.method);
  EXPECT_EQ((std::vector<std::string>{"SetVertexShader", "SetSamplerState", "SetTextureStageState",
                                      "SetRenderState", "SetTransform", "SetVertexDeclaration",
                                      "SetStreamSource", "SetIndices", "SetLight", "LightEnable",
                                      "SetMaterial", "SetViewport"}),
            methods);
  EXPECT_EQ(static_cast<SoftwareVertexDeclaration9*>(layouts.declarations[1]),
            softDevice()->boundDeclaration());
  EXPECT_TRUE(softDevice()->state().lightEnabled(0));

  // Forgetting the buffers sends them again when next wanted; the
  // declaration of "no layout" is none.
  cache().forgetBuffers();
  cache().setVertexStream(vb, 1, 20);
  test::clearD3D9Calls();
  cache().flush();
  EXPECT_EQ(1u, test::d3d9Calls("SetStreamSource").size());
  EXPECT_EQ(1u, test::d3d9Calls("SetVertexDeclaration").size());
  EXPECT_EQ((std::vector<std::vector<double>>{{0}}), argsOf("SetVertexShader"));
  cache().setVertexStream(nullptr, kNoVertexLayout, 0);
  cache().flush();
  EXPECT_EQ(nullptr, softDevice()->boundDeclaration());
  EXPECT_EQ(nullptr, softDevice()->boundStream(0));
  cache().setDeclarationSource(nullptr);
  vb->Release();
  ib->Release();
  shader->Release();
}

TEST_F(StateCacheTest, RefusedDeclarationsAndLightsAreHandled) {
  start();
  TwoLayouts layouts(softDevice());
  cache().setDeclarationSource(&layouts);
  test::d3d9Script().failures["SetVertexDeclaration"] = {D3DERR_INVALIDCALL, 0, 1};
  test::d3d9Script().failures["SetLight"] = {D3DERR_INVALIDCALL, 0, 1};
  cache().setVertexStream(nullptr, 0, 12);
  cache().setLight(3, pointLight(1.0f));
  cache().enableLight(3, true);
  cache().flush();
  EXPECT_TRUE(log.has("Can't set vertex stream declaration [P]"));
  // A refused light is not switched on; the next flush switches it on
  // without sending the light again.
  EXPECT_TRUE(test::d3d9Calls("LightEnable").empty());
  cache().flush();
  EXPECT_EQ(1u, test::d3d9Calls("SetLight").size());
  EXPECT_EQ((std::vector<std::vector<double>>{{3, 1}}), argsOf("LightEnable"));
  cache().setDeclarationSource(nullptr);
}

TEST_F(StateCacheTest, TheVirtualViewportFitsTheRectangleIntoTheBackBuffer) {
  struct Case {
    const char* what;
    int virtualWidth, virtualHeight;
    bool letterbox;
    VirtualRect rect;
    bool viewportOnly;
    D3DVIEWPORT9 viewport;
    // The VIEW matrix's 2a, -2b, tx and ty.
    float scaleX, scaleY, tx, ty;
  };
  // Worked by hand from the rule, in single precision.
  const Case cases[] = {
      {"whole units", 1024, 768, false, {128, 96, 256, 192}, false, {128, 96, 256, 192, 0, 1},
       0.0078125f, -0.010416667f, -2.0f, 2.0f},
      {"scaled", 800, 600, false, {10, 20, 100, 50}, false, {12, 25, 128, 64, 0, 1}, 0.02f,
       -0.04f, -1.1984375f, 1.7984375f},
      {"truncated", 1000, 750, false, {33.3f, 17.7f, 101.1f, 55.5f}, false,
       {34, 18, 103, 56, 0, 1}, 0.019772230f, -0.035997041f, -1.6577078f, 1.6357409f},
      {"letterboxed", 1024, 768, true, {0, 0, 1024, 768}, false, {0, 96, 1024, 576, 0, 1},
       0.001953125f, -0.0026041667f, -1.0f, 1.0f},
      {"viewport only", 1024, 768, false, {128, 96, 256, 192}, true, {128, 96, 256, 192, 0, 1},
       1.0f, 1.0f, 0.0f, 0.0f},
  };
  LetterboxCamera camera;
  for (const Case& c : cases) {
    start();
    ASSERT_EQ(1024u, softDevice()->presentParameters().BackBufferWidth);
    ASSERT_EQ(768u, softDevice()->presentParameters().BackBufferHeight);
    setKey("render", "SFVirtualWidth", std::to_string(c.virtualWidth));
    setKey("render", "SFVirtualHeight", std::to_string(c.virtualHeight));
    videoServices().camera = c.letterbox ? &camera : nullptr;
    cache().setVirtualViewport(c.rect, c.viewportOnly);
    cache().flush();
    videoServices().camera = nullptr;
    const D3DVIEWPORT9& v = softDevice()->state().viewport;
    EXPECT_EQ(c.viewport.X, v.X) << c.what;
    EXPECT_EQ(c.viewport.Y, v.Y) << c.what;
    EXPECT_EQ(c.viewport.Width, v.Width) << c.what;
    EXPECT_EQ(c.viewport.Height, v.Height) << c.what;
    EXPECT_EQ(0.0f, v.MinZ) << c.what;
    EXPECT_EQ(1.0f, v.MaxZ) << c.what;
    const D3DMATRIX& view = softDevice()->state().transform(D3DTS_VIEW);
    const float expected[4][4] = {{c.scaleX, 0, 0, 0},
                                  {0, c.scaleY, 0, 0},
                                  {0, 0, 1, 0},
                                  {c.tx, c.ty, 0, 1}};
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) {
        EXPECT_NEAR(expected[row][column], view.m[row][column], 1e-6) << c.what << row << column;
      }
    }
  }
}

TEST_F(StateCacheTest, PopDropsTheTopBlockAndRestoresNothing) {
  start();
  D3DMATRIX first = identityMatrix();
  first.m[3][0] = 1.0f;
  D3DMATRIX second = identityMatrix();
  second.m[3][0] = 2.0f;
  cache().setTransform(D3DTS_WORLD, first);
  cache().flush();
  cache().pushState();
  cache().setTransform(D3DTS_WORLD, second);
  cache().flush();
  cache().pushState();
  ASSERT_EQ(2, cache().stackDepth());
  EXPECT_EQ(2.0f, cache().stackTop().matrices[10].m[3][0]);

  test::clearD3D9Calls();
  cache().popState();
  ASSERT_EQ(1, cache().stackDepth());
  EXPECT_EQ(1.0f, cache().stackTop().matrices[10].m[3][0]);
  cache().popState();
  EXPECT_EQ(0, cache().stackDepth());
  // The states of the second block stay in force, on the device and in
  // the cache.
  cache().flush();
  EXPECT_TRUE(test::d3d9Calls().empty());
  EXPECT_EQ(2.0f, softDevice()->state().transform(D3DTS_WORLD).m[3][0]);
  EXPECT_EQ(2.0f, cache().transform(D3DTS_WORLD).m[3][0]);
  // A pop too many does nothing.
  cache().popState();
  EXPECT_EQ(0, cache().stackDepth());
  // Pushes paired with pops, as every movie draw makes them, leave no
  // blocks behind.
  for (int i = 0; i < 1000; ++i) {
    cache().pushState();
    cache().popState();
  }
  EXPECT_EQ(0, cache().stackDepth());
}
