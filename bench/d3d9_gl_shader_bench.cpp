// The OpenGL device's shader constants against the GL call they stand for,
// in the same run on the same context: a draw's world matrix and 78-bone
// palette (4 + 234 registers) set through SetVertexShaderConstantF and sent
// by the draw, against the same draw with its constants unchanged and one
// glUniform4fv of the same 238 registers into its program.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9/shader_reader.h"
#include "platform/d3d9_gl/gl_device.h"
#include "platform/window.h"

using namespace platform;

namespace {

constexpr uint32_t kWorld = 4;
constexpr uint32_t kPalette = 78 * 3;

uint32_t dst(ShaderRegister type, uint32_t index) {
  return shaderRegisterBits(type, index) | 0xF0000;
}
uint32_t src(ShaderRegister type, uint32_t index) {
  return shaderRegisterBits(type, index) | 0xE40000;
}

// A skinned draw's shape: oPos from v0, and a colour from the first and the
// last register of the palette, so the program keeps all 238.
std::vector<uint32_t> skinningBody() {
  return {D3DVS_VERSION(2, 0),
          0x0200001Fu, 0x80000000u, dst(ShaderRegister::Input, 0),
          0x02000001u, dst(ShaderRegister::RastOut, 0), src(ShaderRegister::Input, 0),
          0x03000002u, dst(ShaderRegister::AttrOut, 0), src(ShaderRegister::Const, 0),
          src(ShaderRegister::Const, kWorld + kPalette - 1),
          0x0000FFFFu};
}

std::vector<uint32_t> colourBody() {
  return {D3DPS_VERSION(2, 0), 0x0200001Fu, 0x80000000u, dst(ShaderRegister::Input, 0),
          0x02000001u, dst(ShaderRegister::ColorOut, 0), src(ShaderRegister::Input, 0),
          0x0000FFFFu};
}

struct ShaderDevice {
  ShaderDevice() {
    test::d3d9Script().openGLShaders = 1;
    std::string why;
    direct3D = gl::createDirect3D9(&why);
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 64;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.Windowed = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    WNDCLASSA wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "GlShaderBenchWindow";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "GlShaderBenchWindow", "bench", 0, 0, 0, 64, 64);
    if (direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                               &device) != D3D_OK) {
      device = nullptr;
      return;
    }
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    device->CreateVertexDeclaration(elements, &declaration);
    device->CreateVertexBuffer(48, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr);
    // One triangle of no area: the draw sends its constants and rasterises
    // nothing.
    void* data = nullptr;
    vertices->Lock(0, 48, &data, 0);
    std::memset(data, 0, 48);
    vertices->Unlock();
    const std::vector<uint32_t> vs = skinningBody(), ps = colourBody();
    device->CreateVertexShader(vs.data(), &vertexShader);
    device->CreatePixelShader(ps.data(), &pixelShader);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, vertices, 0, 16);
    device->SetVertexShader(vertexShader);
    device->SetPixelShader(pixelShader);
    device->BeginScene();
  }
  ~ShaderDevice() {
    if (device) {
      device->EndScene();
      device->SetVertexShader(nullptr);
      device->SetPixelShader(nullptr);
      device->SetVertexDeclaration(nullptr);
      device->SetStreamSource(0, nullptr, 0, 0);
      vertexShader->Release();
      pixelShader->Release();
      declaration->Release();
      vertices->Release();
      device->Release();
    }
    direct3D->Release();
    DestroyWindow(window);
  }
  bool draw() { return device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1) == D3D_OK; }
  IDirect3D9* direct3D = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  IDirect3DVertexBuffer9* vertices = nullptr;
  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;
  HWND window = nullptr;
};

ShaderDevice& shared() {
  static ShaderDevice d;
  return d;
}

std::vector<float> registers() {
  std::vector<float> r((kWorld + kPalette) * 4);
  for (size_t i = 0; i < r.size(); ++i) r[i] = float(i % 7) * 0.125f;
  return r;
}

void BM_DrawConstants(benchmark::State& state) {
  ShaderDevice& d = shared();
  if (!d.device || !d.draw()) {
    state.SkipWithError("no OpenGL device with shaders");
    return;
  }
  std::vector<float> r = registers();
  for (auto _ : state) {
    // A new frame's world and pose.
    r[0] += 1.0f;
    r[kWorld * 4] += 1.0f;
    d.device->SetVertexShaderConstantF(0, r.data(), kWorld);
    d.device->SetVertexShaderConstantF(kWorld, r.data() + kWorld * 4, kPalette);
    d.draw();
  }
  glFinish();
}
BENCHMARK(BM_DrawConstants);

void BM_DrawConstants_Baseline_glUniform4fv(benchmark::State& state) {
  ShaderDevice& d = shared();
  if (!d.device || !d.draw()) {
    state.SkipWithError("no OpenGL device with shaders");
    return;
  }
  // The draw leaves its program current.
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  const GLint location = glGetUniformLocation(GLuint(program), "vc[0]");
  if (location < 0) {
    state.SkipWithError("the program has no vc");
    return;
  }
  std::vector<float> r = registers();
  for (auto _ : state) {
    r[0] += 1.0f;
    r[kWorld * 4] += 1.0f;
    glUniform4fv(location, GLsizei(kWorld + kPalette), r.data());
    d.draw();
  }
  glFinish();
}
BENCHMARK(BM_DrawConstants_Baseline_glUniform4fv);

}  // namespace
