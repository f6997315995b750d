// The render state cache over a frame of draws, next to a baseline that
// makes only the device calls the frame needs:
//   BM_CacheFrame                   200 indexed draws; before each, the draw
//                                   writes its whole block of states (render,
//                                   sampler and stage states, the world
//                                   transform, buffers, shaders) into the
//                                   cache, mostly unchanged from the draw
//                                   before, and the cache flushes
//                /                  the same draws, with each state that
//                                   differs from the draw before set once
//                                   straight on the device (worked out
//                                   before the run)
//   BM_CacheFrame_Floor_ShadowCompare
//                                   the floor: the same draws writing the
//                                   same blocks, each value compared with a
//                                   flat shadow table and set on the device
//                                   straight away when it differs (the
//                                   baseline's device calls plus the one
//                                   compare per written value any cache
//                                   makes)
// All three draw on the software device, timed without its record; the
// counter device_state_calls is the number of state calls of one more
// frame, recorded. The cache must make no more than the baseline, in at
// most 1.5x its time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/bench_video.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/library.h"
#include "platform/window.h"
#include "render/render_state_cache.h"
#include "render/video_system.h"

using namespace platform;

namespace {

constexpr int kDraws = 200;
constexpr int kMaterials = 4;
constexpr int kMeshes = 5;

struct Setting {
  uint32_t target;  // render state, or sampler / stage number
  uint32_t type;    // sampler or stage state type (0 for render states)
  uint32_t value;
};

// Everything one draw writes.
struct DrawBlock {
  std::vector<Setting> render;
  std::vector<Setting> samplers;
  std::vector<Setting> stages;
  D3DMATRIX world;
  int mesh;
  int material;
};

// The states of a material: blending, culling, alpha test, the second
// stage's addressing and combination.
DrawBlock blockFor(int draw) {
  DrawBlock b;
  b.material = draw * kMaterials / kDraws;  // the draws are sorted by material
  b.mesh = draw % kMeshes;
  const bool blended = b.material >= 2;
  const bool tested = b.material == 1;
  b.render = {
      {D3DRS_ZENABLE, 0, 1},
      {D3DRS_ZWRITEENABLE, 0, blended ? 0u : 1u},
      {D3DRS_ZFUNC, 0, D3DCMP_LESSEQUAL},
      {D3DRS_FILLMODE, 0, D3DFILL_SOLID},
      {D3DRS_CULLMODE, 0, b.material == 3 ? uint32_t(D3DCULL_NONE) : uint32_t(D3DCULL_CCW)},
      {D3DRS_ALPHABLENDENABLE, 0, blended ? 1u : 0u},
      {D3DRS_SRCBLEND, 0, blended ? uint32_t(D3DBLEND_SRCALPHA) : uint32_t(D3DBLEND_ONE)},
      {D3DRS_DESTBLEND, 0, blended ? uint32_t(D3DBLEND_INVSRCALPHA) : uint32_t(D3DBLEND_ZERO)},
      {D3DRS_ALPHATESTENABLE, 0, tested ? 1u : 0u},
      {D3DRS_ALPHAREF, 0, tested ? 128u : 0u},
      {D3DRS_ALPHAFUNC, 0, tested ? uint32_t(D3DCMP_GREATEREQUAL) : uint32_t(D3DCMP_ALWAYS)},
      {D3DRS_FOGENABLE, 0, 0},
  };
  for (uint32_t stage = 0; stage < 4; ++stage) {
    const uint32_t address =
        stage == 1 && b.material == 2 ? uint32_t(D3DTADDRESS_CLAMP) : uint32_t(D3DTADDRESS_WRAP);
    b.samplers.push_back({stage, D3DSAMP_ADDRESSU, address});
    b.samplers.push_back({stage, D3DSAMP_ADDRESSV, address});
    b.samplers.push_back({stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR});
    b.samplers.push_back({stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR});
    b.samplers.push_back({stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR});
  }
  for (uint32_t stage = 0; stage < 2; ++stage) {
    const uint32_t op = stage == 1 && b.material == 3 ? uint32_t(D3DTOP_ADD) : uint32_t(D3DTOP_MODULATE);
    b.stages.push_back({stage, D3DTSS_COLOROP, op});
    b.stages.push_back({stage, D3DTSS_COLORARG1, D3DTA_TEXTURE});
    b.stages.push_back({stage, D3DTSS_COLORARG2, stage == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT});
    b.stages.push_back({stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1});
    b.stages.push_back({stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE});
  }
  b.world = identityMatrix();
  b.world.m[3][0] = float(draw % 17) * 2.0f;
  b.world.m[3][2] = float(draw / 17) * 2.0f;
  return b;
}

// One state call of the baseline.
struct Call {
  enum Kind { kRender, kSampler, kStage, kWorld, kMesh, kShaders } kind;
  Setting setting;
  int draw;
};

class OneDeclaration : public VertexDeclarationSource {
 public:
  IDirect3DVertexDeclaration9* declaration(int layout) override {
    return layout == 0 ? decl : nullptr;
  }
  const char* layoutName(int layout) override { return "PT"; }
  IDirect3DVertexDeclaration9* decl = nullptr;
};

// A device of 1024 x 768 with the frame's meshes, shaders and blocks.
struct Scene {
  Scene() {
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    device->CreateVertexDeclaration(elements, &declarations.decl);
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    for (int m = 0; m < kMeshes; ++m) {
      device->CreateVertexBuffer(80, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vertices[m], nullptr);
      device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                &indices[m], nullptr);
      void* data = nullptr;
      indices[m]->Lock(0, 0, &data, 0);
      std::memcpy(data, quad, sizeof quad);
      indices[m]->Unlock();
    }
    const uint32_t vs[] = {D3DVS_VERSION(2, 0), 0x0000FFFFu};
    const uint32_t ps[] = {D3DPS_VERSION(2, 0), 0x0000FFFFu};
    for (int m = 0; m < kMaterials; ++m) {
      device->CreateVertexShader(vs, &vertexShaders[m]);
      device->CreatePixelShader(ps, &pixelShaders[m]);
    }
    for (int d = 0; d < kDraws; ++d) blocks.push_back(blockFor(d));
    // The baseline's calls: what differs from the draw before, the first
    // draw following the last one of the frame before.
    for (int d = 0; d < kDraws; ++d) {
      const DrawBlock& now = blocks[d];
      const DrawBlock& was = blocks[(d + kDraws - 1) % kDraws];
      std::vector<Call> calls;
      for (size_t i = 0; i < now.samplers.size(); ++i) {
        if (now.samplers[i].value != was.samplers[i].value) {
          calls.push_back({Call::kSampler, now.samplers[i], d});
        }
      }
      for (size_t i = 0; i < now.stages.size(); ++i) {
        if (now.stages[i].value != was.stages[i].value) {
          calls.push_back({Call::kStage, now.stages[i], d});
        }
      }
      for (size_t i = 0; i < now.render.size(); ++i) {
        if (now.render[i].value != was.render[i].value) {
          calls.push_back({Call::kRender, now.render[i], d});
        }
      }
      if (std::memcmp(&now.world, &was.world, sizeof now.world) != 0) {
        calls.push_back({Call::kWorld, {}, d});
      }
      if (now.mesh != was.mesh) calls.push_back({Call::kMesh, {}, d});
      if (now.material != was.material) calls.push_back({Call::kShaders, {}, d});
      baseline.push_back(calls);
    }
  }

  ~Scene() {
    for (int m = 0; m < kMeshes; ++m) {
      vertices[m]->Release();
      indices[m]->Release();
    }
    for (int m = 0; m < kMaterials; ++m) {
      vertexShaders[m]->Release();
      pixelShaders[m]->Release();
    }
    declarations.decl->Release();
  }

  void cacheFrame(RenderStateCache& cache) {
    device->BeginScene();
    for (const DrawBlock& b : blocks) {
      for (const Setting& s : b.render) cache.setRenderState(D3DRENDERSTATETYPE(s.target), s.value);
      for (const Setting& s : b.samplers) {
        cache.setSamplerState(s.target, D3DSAMPLERSTATETYPE(s.type), s.value);
      }
      for (const Setting& s : b.stages) {
        cache.setStageState(s.target, D3DTEXTURESTAGESTATETYPE(s.type), s.value);
      }
      cache.setTransform(D3DTS_WORLD, b.world);
      cache.setVertexStream(vertices[b.mesh], 0, 20);
      cache.setIndices(indices[b.mesh]);
      cache.setVertexShader(vertexShaders[b.material]);
      cache.setPixelShader(pixelShaders[b.material]);
      cache.flush();
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    }
    device->EndScene();
  }

  void apply(const Call& call) {
    const DrawBlock& b = blocks[call.draw];
    const Setting& s = call.setting;
    switch (call.kind) {
      case Call::kRender:
        device->SetRenderState(D3DRENDERSTATETYPE(s.target), s.value);
        break;
      case Call::kSampler:
        device->SetSamplerState(s.target, D3DSAMPLERSTATETYPE(s.type), s.value);
        break;
      case Call::kStage:
        device->SetTextureStageState(s.target, D3DTEXTURESTAGESTATETYPE(s.type), s.value);
        break;
      case Call::kWorld:
        device->SetTransform(D3DTS_WORLD, &b.world);
        break;
      case Call::kMesh:
        device->SetStreamSource(0, vertices[b.mesh], 0, 20);
        device->SetIndices(indices[b.mesh]);
        break;
      case Call::kShaders:
        device->SetVertexShader(vertexShaders[b.material]);
        device->SetPixelShader(pixelShaders[b.material]);
        break;
    }
  }

  void baselineFrame() {
    device->BeginScene();
    for (int d = 0; d < kDraws; ++d) {
      for (const Call& call : baseline[d]) apply(call);
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    }
    device->EndScene();
  }

  // The floor's frame: every written value compared with its shadow, the
  // device called at once for each that differs.
  struct Shadow {
    uint32_t render[256] = {};
    uint32_t sampler[16][16] = {};
    uint32_t stage[8][33] = {};  // stage state types run to 32
    D3DMATRIX world = {};
    IDirect3DVertexBuffer9* stream = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
  };

  void floorFrame(Shadow& shadow) {
    device->BeginScene();
    for (const DrawBlock& b : blocks) {
      for (const Setting& s : b.render) {
        uint32_t& held = shadow.render[s.target & 255];
        if (held != s.value) {
          held = s.value;
          device->SetRenderState(D3DRENDERSTATETYPE(s.target), s.value);
        }
      }
      for (const Setting& s : b.samplers) {
        uint32_t& held = shadow.sampler[s.target & 15][s.type & 15];
        if (held != s.value) {
          held = s.value;
          device->SetSamplerState(s.target, D3DSAMPLERSTATETYPE(s.type), s.value);
        }
      }
      for (const Setting& s : b.stages) {
        uint32_t& held = shadow.stage[s.target & 7][s.type < 33 ? s.type : 0];
        if (held != s.value) {
          held = s.value;
          device->SetTextureStageState(s.target, D3DTEXTURESTAGESTATETYPE(s.type), s.value);
        }
      }
      if (std::memcmp(&shadow.world, &b.world, sizeof b.world) != 0) {
        shadow.world = b.world;
        device->SetTransform(D3DTS_WORLD, &b.world);
      }
      if (shadow.stream != vertices[b.mesh]) {
        shadow.stream = vertices[b.mesh];
        device->SetStreamSource(0, vertices[b.mesh], 0, 20);
      }
      if (shadow.indices != indices[b.mesh]) {
        shadow.indices = indices[b.mesh];
        device->SetIndices(indices[b.mesh]);
      }
      if (shadow.vs != vertexShaders[b.material]) {
        shadow.vs = vertexShaders[b.material];
        device->SetVertexShader(vertexShaders[b.material]);
      }
      if (shadow.ps != pixelShaders[b.material]) {
        shadow.ps = pixelShaders[b.material];
        device->SetPixelShader(pixelShaders[b.material]);
      }
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    }
    device->EndScene();
  }

  // Every state of the frame's last draw, as the frame before would leave it.
  void baselineStart() {
    device->SetVertexDeclaration(declarations.decl);
    const int last = kDraws - 1;
    for (const Setting& s : blocks[last].render) apply({Call::kRender, s, last});
    for (const Setting& s : blocks[last].samplers) apply({Call::kSampler, s, last});
    for (const Setting& s : blocks[last].stages) apply({Call::kStage, s, last});
    for (Call::Kind kind : {Call::kWorld, Call::kMesh, Call::kShaders}) apply({kind, {}, last});
  }

  BenchVideo host{"StateCacheBench", 1024, 768, true, false};
  IDirect3DDevice9* device = host.device;
  OneDeclaration declarations;
  IDirect3DVertexBuffer9* vertices[kMeshes] = {};
  IDirect3DIndexBuffer9* indices[kMeshes] = {};
  IDirect3DVertexShader9* vertexShaders[kMaterials] = {};
  IDirect3DPixelShader9* pixelShaders[kMaterials] = {};
  std::vector<DrawBlock> blocks;
  std::vector<std::vector<Call>> baseline;
};

// State calls of the record so far (everything but draws and scene brackets).
int stateCalls() {
  int n = 0;
  for (const test::D3D9Call& call : test::d3d9Calls()) {
    if (call.method.compare(0, 3, "Set") == 0 || call.method == "LightEnable") ++n;
  }
  return n;
}

void BM_CacheFrame(benchmark::State& state) {
  Scene scene;
  RenderStateCache cache;
  cache.attach(&scene.host.video->device);
  cache.setDeclarationSource(&scene.declarations);
  cache.initialize();
  cache.reset();
  scene.cacheFrame(cache);
  int calls = 0;
  {
    BenchD3D9Record record;
    scene.cacheFrame(cache);
    calls = stateCalls();
    if (test::d3d9Draws().size() != size_t(kDraws)) state.SkipWithError("a draw was refused");
  }
  for (auto _ : state) scene.cacheFrame(cache);
  state.counters["device_state_calls"] = calls;
  state.counters["draws"] = kDraws;
}

void BM_CacheFrame_Baseline_DirectCalls(benchmark::State& state) {
  Scene scene;
  scene.baselineStart();
  scene.baselineFrame();
  int calls = 0;
  {
    BenchD3D9Record record;
    scene.baselineFrame();
    calls = stateCalls();
    if (test::d3d9Draws().size() != size_t(kDraws)) state.SkipWithError("a draw was refused");
  }
  for (auto _ : state) scene.baselineFrame();
  state.counters["device_state_calls"] = calls;
  state.counters["draws"] = kDraws;
}

void BM_CacheFrame_Floor_ShadowCompare(benchmark::State& state) {
  Scene scene;
  scene.device->SetVertexDeclaration(scene.declarations.decl);
  auto shadow = std::make_unique<Scene::Shadow>();
  scene.floorFrame(*shadow);
  int calls = 0;
  {
    BenchD3D9Record record;
    scene.floorFrame(*shadow);
    calls = stateCalls();
    if (test::d3d9Draws().size() != size_t(kDraws)) state.SkipWithError("a draw was refused");
  }
  for (auto _ : state) scene.floorFrame(*shadow);
  state.counters["device_state_calls"] = calls;
  state.counters["draws"] = kDraws;
}

}  // namespace

BENCHMARK(BM_CacheFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheFrame_Baseline_DirectCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheFrame_Floor_ShadowCompare)->Unit(benchmark::kMicrosecond);
