// The draw commit of a shader program:
//   BM_ProgramCommit_Clean         a commit whose bindings are all clean
//                                  (the program stays selected and no value
//                                  changed since the last draw)
//   BM_ProgramCommit_Baseline_FullUpload
//                                  the first commit after the same program
//                                  was selected: every binding goes up
// The program is a skinned vertex shader: world, view-projection and
// light matrices, eight vectors, two scalars and 78 bones, on the software
// device (which records every call). Target: the clean commit in at most
// 1/10 of the full upload's time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_software/software_device.h"
#include "platform/d3dx9/shader_body_writer.h"
#include "platform/window.h"
#include "render/render_state_cache.h"
#include "render/shader_constant_names.h"
#include "render/shader_program.h"
#include "render/shader_shared_values.h"
#include "render/shader_sources.h"

using namespace platform;

namespace {

class OneBody : public ShaderBodySource {
 public:
  int32_t bodySize(const std::string& name) override {
    return name == "vs_2_0VS_SHADOWD" ? int32_t(bytes.size()) : -1;
  }
  bool readBody(const std::string&, void* target, uint32_t size) override {
    std::memcpy(target, bytes.data(), size);
    return true;
  }
  std::vector<uint8_t> bytes;
};

class BenchHost : public ShaderProgramHost {
 public:
  const ShaderSourceRegistry& sourceRegistry() const override { return registry; }
  ShaderBodySource& bodySource() override { return body; }
  int constantIndex(const std::string& lowerName) const override {
    return names.find(lowerName.c_str());
  }
  ShaderSharedValues* sharedValues() override { return &shared; }
  MaterialStateBlock* materialBlock() override { return nullptr; }
  IDirect3DDevice9* device() override { return d3dDevice; }
  RenderStateCache* stateCache() override { return &cache; }

  ShaderSourceRegistry registry;
  ShaderConstantNameTable names;
  OneBody body;
  ShaderSharedValues shared;
  RenderStateCache cache;
  IDirect3DDevice9* d3dDevice = nullptr;
};

ShaderBodyConstant constant(const char* name, D3DXPARAMETER_CLASS cls, uint16_t reg, uint16_t rows,
                            uint16_t columns, uint16_t elements = 1) {
  ShaderBodyConstant c;
  c.name = name;
  c.parameterClass = cls;
  c.registerIndex = reg;
  c.rows = rows;
  c.columns = columns;
  c.elements = elements;
  return c;
}

struct Setup {
  Setup() {
    test::resetD3D9();
    WNDCLASSA wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "ShaderCommitBench";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "ShaderCommitBench", "bench", 0, 0, 0, 64, 64);
    direct3D = softwareDirect3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 64;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = 1;
    direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                           &host.d3dDevice);
    host.body.bytes = writeShaderBodyBytes(
        kVertexShader20,
        {constant("mWorld", D3DXPC_MATRIX_COLUMNS, 0, 4, 4),
         constant("mViewProjection", D3DXPC_MATRIX_COLUMNS, 4, 4, 4),
         constant("mLightTransform", D3DXPC_MATRIX_COLUMNS, 8, 4, 4),
         constant("vColorAmbient", D3DXPC_VECTOR, 12, 1, 4),
         constant("vColorDiffuse", D3DXPC_VECTOR, 13, 1, 4),
         constant("vColorSpecular", D3DXPC_VECTOR, 14, 1, 4),
         constant("vLightDirection", D3DXPC_VECTOR, 15, 1, 4),
         constant("vObjectSpaceEyePos", D3DXPC_VECTOR, 16, 1, 4),
         constant("vTT0", D3DXPC_VECTOR, 17, 1, 4), constant("vTT1", D3DXPC_VECTOR, 18, 1, 4),
         constant("vLinearFog", D3DXPC_VECTOR, 19, 1, 4),
         constant("fTime", D3DXPC_SCALAR, 20, 1, 1),
         constant("vLightGloss", D3DXPC_SCALAR, 21, 1, 1),
         constant("mBones", D3DXPC_MATRIX_COLUMNS, 22, 4, 3, 78)});
    program.initVertex(host, 16);
    ok = host.d3dDevice && program.load(false);
    if (!ok) return;
    D3DMATRIX m = identityMatrix();
    for (int i : {32, 34, 26}) program.binding(i)->setMatrix(m, kMatrixPlain);
    for (int i = 14; i <= 24; ++i) {
      if (VertexData* b = program.binding(i)) b->set(0.5f, 0.25f, 0.125f, 1.0f);
    }
    for (int i = 0; i < 78; ++i) program.binding(29)->setMatrixElement(i, m);
    program.commit();
    ok = program.isBound();
    test::clearD3D9Calls();
  }
  ~Setup() {
    program.release();
    if (host.d3dDevice) host.d3dDevice->Release();
    if (direct3D) direct3D->Release();
    DestroyWindow(window);
    UnregisterClassA("ShaderCommitBench");
    test::clearD3D9Calls();
  }

  HWND window = nullptr;
  IDirect3D9* direct3D = nullptr;
  BenchHost host;
  ShaderProgram program;
  bool ok = false;
};

void BM_ProgramCommit_Clean(benchmark::State& state) {
  Setup s;
  if (!s.ok) state.SkipWithError("the program did not load");
  for (auto _ : state) s.program.commit();
  BenchD3D9Record record;
  s.program.commit();
  if (!test::d3d9Calls().empty()) state.SkipWithError("a clean commit called the device");
}

void BM_ProgramCommit_Baseline_FullUpload(benchmark::State& state) {
  Setup s;
  if (!s.ok) state.SkipWithError("the program did not load");
  for (auto _ : state) {
    s.program.markUnbound();
    s.program.commit();
  }
  BenchD3D9Record record;
  s.program.markUnbound();
  s.program.commit();
  if (test::d3d9Calls().empty()) state.SkipWithError("a full upload did not call the device");
}

}  // namespace

BENCHMARK(BM_ProgramCommit_Clean);
BENCHMARK(BM_ProgramCommit_Baseline_FullUpload);
