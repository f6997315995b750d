// The OpenGL device's shader programs against the GL calls they stand for,
// in the same run on the same context: a draw's world matrix and 78-bone
// palette (4 + 234 registers) set through SetVertexShaderConstantF and sent
// by the draw, against the same draw with its constants unchanged and one
// glUniform4fv of the same 238 registers into its program; and a set of
// bodies decoded, translated, compiled and linked as the device does at a
// pairing's first draw, against Mesa's compile and link of the same GLSL;
// and the same for every body of the sample's shader package, each linked
// with the fixed-function half it pairs with when drawn alone (and, as the
// floor, Mesa's compile with every program kept until the set is done).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_gl/gl_device.h"
#include "platform/d3d9_gl/gl_shaders.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/shaders/gl_shader_source.h"
#include "platform/shaders/shader_reader.h"
#include "platform/window.h"
#include "tools/shaderpack/shaderpack.h"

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

// Pairs of the shapes the engine draws: skinned with a palette through a0,
// lit with a texture, a screen pass with two samples, and a fogged one.
const char* const kPairs[][2] = {
    {"vs_2_0\ndcl_position v0\ndcl_blendindices v1\ndcl_texcoord v2\n"
     "mul r0.x, v1.x, c0.w\nmova a0.x, r0.x\n"
     "dp4 r1.x, v0, c[a0.x + 4]\ndp4 r1.y, v0, c[a0.x + 5]\ndp4 r1.z, v0, c[a0.x + 6]\n"
     "mov r1.w, c0.z\nm4x4 oPos, r1, c0\nmov oT0, v2\n",
     "ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, c0\nmov oC0, r0\n"},
    {"vs_2_0\ndcl_position v0\ndcl_normal v1\ndcl_texcoord v2\nm4x4 oPos, v0, c0\n"
     "dp3 r0.x, v1, c4\nmax r0.x, r0.x, c5.x\nmul oD0, r0.x, c6\nmov oT0, v2\n",
     "ps_2_0\ndcl v0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, v0\nmov oC0, r0\n"},
    {"vs_2_0\ndcl_position v0\ndcl_texcoord v1\nmov oPos, v0\nmov oT0, v1\n"
     "add oT1, v1, c0\n",
     "ps_2_0\ndcl t0\ndcl t1\ndcl_2d s0\ndcl_2d s1\ntexld r0, t0, s0\ntexld r1, t1, s1\n"
     "lrp r2, c0.x, r0, r1\ndp3 r3.x, r2, c1\nmov r2.w, r3.x\nmov oC0, r2\n"},
    {"vs_2_0\ndcl_position v0\ndcl_color v1\nm4x4 r0, v0, c0\nmov oPos, r0\n"
     "mad oFog, r0.z, c4.x, c4.y\nmov oD0, v1\n",
     "ps_2_0\ndcl v0\nrcp r0.x, v0.w\nmul r1, v0, r0.x\nmov oC0, r1\n"},
};

struct Bodies {
  std::vector<std::vector<uint32_t>> vertex, pixel;
  bool ok = true;
};

Bodies pairBodies() {
  Bodies b;
  for (const auto& pair : kPairs) {
    b.vertex.push_back(benchAssembledShader(pair[0]));
    b.pixel.push_back(benchAssembledShader(pair[1]));
    b.ok = b.ok && !b.vertex.back().empty() && !b.pixel.back().empty();
  }
  return b;
}

// The device's context, made current; null, with the run skipped for
// `failure`, without one or when the run's input is not `ready`.
std::shared_ptr<gl::Context> currentContext(benchmark::State& state, bool ready,
                                            const char* failure) {
  std::string why;
  std::shared_ptr<gl::Context> context = gl::Context::acquire(&why);
  if (!context || !ready) {
    state.SkipWithError(failure);
    return nullptr;
  }
  context->makeCurrent();
  return context;
}

void BM_TranslateAndLink(benchmark::State& state) {
  const Bodies bodies = pairBodies();
  const std::shared_ptr<gl::Context> context = currentContext(state, bodies.ok, "no context or a body did not assemble");
  if (!context) return;
  std::string why;
  for (auto _ : state) {
    // A fresh library and cache: every body decoded and translated, every
    // pairing compiled and linked, as at a scene's first frame.
    gl::ShaderLibrary library;
    std::vector<std::shared_ptr<const gl::ShaderCode>> codes;
    for (size_t i = 0; i < bodies.vertex.size(); ++i) {
      codes.push_back(library.make(bodies.vertex[i].data(), false, true, why));
      codes.push_back(library.make(bodies.pixel[i].data(), true, true, why));
    }
    gl::ProgramCache cache(context->state());
    const gl::ShaderCode* vs = nullptr;
    const gl::ShaderCode* ps = nullptr;
    cache.setShaderSource([&](const gl::ProgramKey& key) {
      return gl::shaderProgramSource(key.ffp, vs, ps);
    });
    for (size_t i = 0; i + 1 < codes.size(); i += 2) {
      vs = codes[i].get();
      ps = codes[i + 1].get();
      gl::ProgramKey key;
      key.vertexShader = vs ? vs->id : 0;
      key.pixelShader = ps ? ps->id : 0;
      benchmark::DoNotOptimize(cache.find(key));
    }
    cache.clear();
  }
}
BENCHMARK(BM_TranslateAndLink)->Unit(benchmark::kMillisecond);

// Mesa's compile of both stages of `source` and their link, as the device
// makes a program; the shaders go, the program is the caller's.
GLuint mesaCompileAndLink(const gl::ProgramSource& source) {
  auto compile = [](GLenum type, const std::string& text) {
    const GLuint shader = glCreateShader(type);
    const char* t = text.c_str();
    glShaderSource(shader, 1, &t, nullptr);
    glCompileShader(shader);
    return shader;
  };
  const GLuint vs = compile(GL_VERTEX_SHADER, source.vertex);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, source.fragment);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glBindFragDataLocation(program, 0, "fragColor");
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  benchmark::DoNotOptimize(ok);
  glDeleteShader(vs);
  glDeleteShader(fs);
  return program;
}

void BM_TranslateAndLink_Baseline_MesaCompile(benchmark::State& state) {
  const Bodies bodies = pairBodies();
  const std::shared_ptr<gl::Context> context = currentContext(state, bodies.ok, "no context or a body did not assemble");
  if (!context) return;
  std::string why;
  // The GLSL the device makes for the same pairings, made once.
  std::vector<gl::ProgramSource> sources;
  gl::ShaderLibrary library;
  std::vector<std::shared_ptr<const gl::ShaderCode>> codes;
  for (size_t i = 0; i < bodies.vertex.size(); ++i) {
    auto vs = library.make(bodies.vertex[i].data(), false, true, why);
    auto ps = library.make(bodies.pixel[i].data(), true, true, why);
    if (!vs || !ps) {
      state.SkipWithError("a body did not translate");
      return;
    }
    sources.push_back(gl::shaderProgramSource(gl::FfpKey(), vs.get(), ps.get()));
  }
  for (auto _ : state) {
    for (const gl::ProgramSource& s : sources) glDeleteProgram(mesaCompileAndLink(s));
  }
}
BENCHMARK(BM_TranslateAndLink_Baseline_MesaCompile)->Unit(benchmark::kMillisecond);

// Every body of the sample's shader package, built from its manifest as
// the package tool builds it; empty when the manifest does not build.
std::vector<std::vector<uint32_t>> sampleBodies() {
  const std::string folder = ENGINE_SAMPLE_SHADERS_DIR;
  std::ifstream file(folder + "/shaders.txt");
  std::stringstream text;
  text << file.rdbuf();
  ShaderPackManifest manifest;
  std::vector<ShaderPackItem> items;
  std::ostringstream errors;
  std::vector<std::vector<uint32_t>> bodies;
  if (!parseShaderPackManifest(text.str(), manifest, errors) ||
      !buildShaderPackItems(folder, manifest, items, errors)) {
    return bodies;
  }
  for (const ShaderPackItem& item : items) {
    std::vector<uint32_t> words(item.body.size() / 4);
    std::memcpy(words.data(), item.body.data(), words.size() * 4);
    bodies.push_back(std::move(words));
  }
  return bodies;
}

bool isPixelBody(const std::vector<uint32_t>& body) {
  return !body.empty() && (body[0] >> 16) == 0xFFFFu;
}

void BM_TranslateAndLinkSample(benchmark::State& state) {
  const std::vector<std::vector<uint32_t>> bodies = sampleBodies();
  const std::shared_ptr<gl::Context> context = currentContext(state, !bodies.empty(), "no context or the sample's package did not build");
  if (!context) return;
  std::string why;
  size_t linked = 0;
  for (auto _ : state) {
    gl::ShaderLibrary library;
    gl::ProgramCache cache(context->state());
    const gl::ShaderCode* current = nullptr;
    cache.setShaderSource([&](const gl::ProgramKey& key) {
      return current->pixel ? gl::shaderProgramSource(key.ffp, nullptr, current)
                            : gl::shaderProgramSource(key.ffp, current, nullptr);
    });
    linked = 0;
    for (const std::vector<uint32_t>& body : bodies) {
      const std::shared_ptr<const gl::ShaderCode> code =
          library.make(body.data(), isPixelBody(body), true, why);
      if (!code) continue;
      current = code.get();
      gl::ProgramKey key;
      (code->pixel ? key.pixelShader : key.vertexShader) = code->id;
      linked += cache.find(key) ? 1 : 0;
    }
    cache.clear();
  }
  state.counters["bodies"] = double(bodies.size());
  state.counters["linked"] = double(linked);
}
BENCHMARK(BM_TranslateAndLinkSample)->Unit(benchmark::kMillisecond);

// Mesa's compile and link of the GLSL the device makes for every body;
// with `keep`, the programs stay until the set is done, as the device keeps
// them.
void mesaCompileSample(benchmark::State& state, bool keep) {
  const std::vector<std::vector<uint32_t>> bodies = sampleBodies();
  const std::shared_ptr<gl::Context> context = currentContext(state, !bodies.empty(), "no context or the sample's package did not build");
  if (!context) return;
  std::string why;
  std::vector<gl::ProgramSource> sources;
  gl::ShaderLibrary library;
  for (const std::vector<uint32_t>& body : bodies) {
    const std::shared_ptr<const gl::ShaderCode> code =
        library.make(body.data(), isPixelBody(body), true, why);
    if (!code) continue;
    sources.push_back(code->pixel ? gl::shaderProgramSource(gl::FfpKey(), nullptr, code.get())
                                  : gl::shaderProgramSource(gl::FfpKey(), code.get(), nullptr));
  }
  std::vector<GLuint> programs;
  for (auto _ : state) {
    for (const gl::ProgramSource& s : sources) {
      const GLuint program = mesaCompileAndLink(s);
      if (keep) {
        programs.push_back(program);
      } else {
        glDeleteProgram(program);
      }
    }
    for (GLuint program : programs) glDeleteProgram(program);
    programs.clear();
  }
  state.counters["bodies"] = double(bodies.size());
  state.counters["linked"] = double(sources.size());
}

void BM_TranslateAndLinkSample_Baseline_MesaCompile(benchmark::State& state) {
  mesaCompileSample(state, false);
}
BENCHMARK(BM_TranslateAndLinkSample_Baseline_MesaCompile)->Unit(benchmark::kMillisecond);

// The floor: the same compiles with every program kept until the set is
// done, as the device's cache keeps them.
void BM_TranslateAndLinkSample_Floor_KeepPrograms(benchmark::State& state) {
  mesaCompileSample(state, true);
}
BENCHMARK(BM_TranslateAndLinkSample_Floor_KeepPrograms)->Unit(benchmark::kMillisecond);

}  // namespace
