// A frame of shader draws through the OpenGL Direct3D device against the
// same GL calls replayed from a recording, on the same context:
//   BM_ShaderFrame                     the frame through the device: a
//                                      clear, then 160 draws of four
//                                      pairings (skinned through a0 with a
//                                      palette, lit and textured, a screen
//                                      pass of two samples, a fogged one),
//                                      each draw with its own world matrix
//                                      and colour constants and one of two
//                                      textures, and GL's finish
//   BM_ShaderFrame_Baseline_GlReplay   the GL calls the device made for that
//                                      frame, recorded once (gl_recording.h),
//                                      made again straight to the driver in
//                                      the same order with the same values,
//                                      and the same finish
//   BM_ShaderFrame_MinimalGl           (a reading) the recording without the
//                                      calls that set what GL holds already
// Target: within 1.5x. The recorded frame comes after a frame that built the
// programs, so it compiles nothing; a recording that cannot be replayed, or
// whose replay draws another frame, fails the run.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/saved_gl_state.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_gl/gl_device.h"
#include "platform/d3d9_gl/gl_textures.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/window.h"
#include "tests/support/gl_recording.h"

using namespace platform;

namespace {

constexpr uint32_t kSide = 256;
constexpr int kDraws = 160;

const char* const kFramePairs[][2] = {
    {"vs_2_0\ndcl_position v0\ndcl_blendindices v1\ndcl_texcoord v2\n"
     "mul r0.x, v1.x, c8.w\nmova a0.x, r0.x\n"
     "dp4 r1.x, v0, c[a0.x + 10]\ndp4 r1.y, v0, c[a0.x + 11]\ndp4 r1.z, v0, c[a0.x + 12]\n"
     "mov r1.w, c8.z\nm4x4 oPos, r1, c0\nmov oT0, v2\n",
     "ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, c0\nmov oC0, r0\n"},
    {"vs_2_0\ndcl_position v0\ndcl_normal v3\ndcl_texcoord v2\nm4x4 oPos, v0, c0\n"
     "dp3 r0.x, v3, c4\nmax r0.x, r0.x, c5.x\nmul oD0, r0.x, c6\nmov oT0, v2\n",
     "ps_2_0\ndcl v0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, v0\nmov oC0, r0\n"},
    {"vs_2_0\ndcl_position v0\ndcl_texcoord v2\nm4x4 oPos, v0, c0\nmov oT0, v2\n"
     "add oT1, v2, c4\n",
     "ps_2_0\ndcl t0\ndcl t1\ndcl_2d s0\ndcl_2d s1\ntexld r0, t0, s0\ntexld r1, t1, s1\n"
     "lrp r2, c0.x, r0, r1\ndp3 r3.x, r2, c1\nmov r2.w, r3.x\nmov oC0, r2\n"},
    {"vs_2_0\ndcl_position v0\ndcl_color v4\nm4x4 r0, v0, c0\nmov oPos, r0\n"
     "mad oFog, r0.z, c4.x, c4.y\nmov oD0, v4\n",
     "ps_2_0\ndcl v0\nmul r1, v0, c0\nmov oC0, r1\n"},
};

struct FrameVertex {
  float x, y, z;
  uint8_t bones[4];
  float u, v;
  float nx, ny, nz;
  uint32_t colour;
};

class ShaderScene {
 public:
  ShaderScene() {
    test::d3d9Script().openGLShaders = 1;
    std::string why;
    m_direct3D = gl::createDirect3D9(&why);
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = kSide;
    p.BackBufferHeight = kSide;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.Windowed = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    WNDCLASSA wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "GlShaderFrameBenchWindow";
    RegisterClassA(&wc);
    m_window = CreateWindowExA(0, "GlShaderFrameBenchWindow", "bench", 0, 0, 0, kSide, kSide);
    if (!m_direct3D || m_direct3D->CreateDevice(0, D3DDEVTYPE_HAL, m_window,
                                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                                &m_device) != D3D_OK) {
      m_device = nullptr;
      return;
    }
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 24, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
        {0, 36, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END()};
    m_ok = m_device->CreateVertexDeclaration(elements, &m_declaration) == D3D_OK;
    // A quad of the unit square in the plane z = 0.5.
    const FrameVertex quad[4] = {{0, 0, 0.5f, {0, 0, 0, 0}, 0, 1, 0, 0, -1, 0xFFFF8040u},
                                 {1, 0, 0.5f, {1, 0, 0, 0}, 1, 1, 0, 0, -1, 0xFF40FF80u},
                                 {0, 1, 0.5f, {0, 0, 0, 0}, 0, 0, 0, 0, -1, 0xFF8040FFu},
                                 {1, 1, 0.5f, {1, 0, 0, 0}, 1, 0, 0, 0, -1, 0xFFFFFFFFu}};
    m_ok = m_ok && m_device->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, 0,
                                                D3DPOOL_MANAGED, &m_vertices,
                                                nullptr) == D3D_OK;
    void* data = nullptr;
    m_ok = m_ok && m_vertices->Lock(0, sizeof quad, &data, 0) == D3D_OK;
    if (m_ok) {
      std::memcpy(data, quad, sizeof quad);
      m_vertices->Unlock();
    }
    for (int t = 0; t < 2 && m_ok; ++t) {
      m_ok = m_device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     &m_textures[t], nullptr) == D3D_OK;
      D3DLOCKED_RECT locked;
      m_ok = m_ok && m_textures[t]->LockRect(0, &locked, nullptr, 0) == D3D_OK;
      if (!m_ok) break;
      for (int y = 0; y < 64; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                y * locked.Pitch);
        for (int x = 0; x < 64; ++x) row[x] = ((x ^ y) & 8) ? 0xFFC08040u : 0xFF2060A0u + t;
      }
      m_textures[t]->UnlockRect(0);
    }
    for (const auto& pair : kFramePairs) {
      const std::vector<uint32_t> vs = benchAssembledShader(pair[0]), ps = benchAssembledShader(pair[1]);
      IDirect3DVertexShader9* v = nullptr;
      IDirect3DPixelShader9* f = nullptr;
      m_ok = m_ok && !vs.empty() && !ps.empty() &&
             m_device->CreateVertexShader(vs.data(), &v) == D3D_OK &&
             m_device->CreatePixelShader(ps.data(), &f) == D3D_OK;
      m_vertexShaders.push_back(v);
      m_pixelShaders.push_back(f);
    }
    if (!m_ok) return;
    m_device->SetVertexDeclaration(m_declaration);
    m_device->SetStreamSource(0, m_vertices, 0, sizeof(FrameVertex));
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_ZENABLE, 0);
    m_device->SetRenderState(D3DRS_FOGCOLOR, 0xFF808080u);
    // The constants every draw shares: the palette of two bones (the
    // identity) and the lighting and fog terms.
    const float shared[] = {0, 0, 1, 3,  // c8: z 1, w 3 registers a bone
                            0, 0, 0, 0,  0, 0, 0, 0,
                            1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,   // c10..c12 bone 0
                            1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0};  // c13..c15 bone 1
    m_device->SetVertexShaderConstantF(8, shared, 8);
    const float light[] = {0, 0, -1, 0, 0.2f, 0, 0, 0, 1, 0.9f, 0.8f, 1};
    m_device->SetVertexShaderConstantF(4, light, 3);
  }

  ~ShaderScene() {
    if (m_device) {
      m_device->SetVertexShader(nullptr);
      m_device->SetPixelShader(nullptr);
      m_device->SetVertexDeclaration(nullptr);
      m_device->SetStreamSource(0, nullptr, 0, 0);
      m_device->SetTexture(0, nullptr);
      m_device->SetTexture(1, nullptr);
      for (auto* s : m_vertexShaders) {
        if (s) s->Release();
      }
      for (auto* s : m_pixelShaders) {
        if (s) s->Release();
      }
      for (auto* t : m_textures) {
        if (t) t->Release();
      }
      if (m_declaration) m_declaration->Release();
      if (m_vertices) m_vertices->Release();
      m_device->Release();
    }
    if (m_framebuffer) glDeleteFramebuffers(1, &m_framebuffer);
    if (m_direct3D) m_direct3D->Release();
    DestroyWindow(m_window);
  }

  bool ready() const { return m_device && m_ok; }

  // One frame: every draw a quad of its own place, pairing and texture.
  bool frame() {
    bool ok = m_device->BeginScene() == D3D_OK &&
              m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0) == D3D_OK;
    for (int i = 0; i < kDraws && ok; ++i) {
      const size_t pair = size_t(i / (kDraws / 4));
      if (i % (kDraws / 4) == 0) {
        m_device->SetVertexShader(m_vertexShaders[pair]);
        m_device->SetPixelShader(m_pixelShaders[pair]);
      }
      // Columns of 16 quads of 1/8 of the target.
      const float x = -1.0f + 0.125f * float(i % 16), y = -1.0f + 0.2f * float(i / 16);
      const float world[16] = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
      // Rows of the transposed matrix: oPos = (dp4 of v with each column).
      float columns[16];
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) columns[r * 4 + c] = world[c * 4 + r];
      }
      m_device->SetVertexShaderConstantF(0, columns, 4);
      const float tint[8] = {0.25f + 0.004f * float(i), 0.8f, 0.6f, 1, 0.3f, 0.59f, 0.11f, 0};
      m_device->SetPixelShaderConstantF(0, tint, 2);
      m_device->SetTexture(0, m_textures[i & 1]);
      m_device->SetTexture(1, m_textures[(i >> 1) & 1]);
      m_device->SetRenderState(D3DRS_FOGENABLE, pair == 3);
      ok = m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2) == D3D_OK;
    }
    return m_device->EndScene() == D3D_OK && ok;
  }

  // The back buffer's pixels, read on a framebuffer of the bench's own
  // with GL's state put back, so that a replay starts where the recorded
  // frame ended.
  std::vector<uint32_t> pixels() {
    std::vector<uint32_t> out(size_t(kSide) * kSide);
    withBackBuffer([&] {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
      glReadPixels(0, 0, GLsizei(kSide), GLsizei(kSide), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                   out.data());
    });
    return out;
  }

  // Fills the back buffer with a colour no frame has, the same way.
  void spoil() {
    withBackBuffer([&] {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
      glDisable(GL_SCISSOR_TEST);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    });
  }

 private:
  template <typename Step>
  void withBackBuffer(Step step) {
    const SavedGlState saved;
    if (!m_framebuffer) {
      IDirect3DSurface9* back = nullptr;
      if (m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK) return;
      const GLuint texture = static_cast<gl::Surface9*>(back)->store()->name();
      back->Release();
      glGenFramebuffers(1, &m_framebuffer);
      glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    step();
  }

  GLuint m_framebuffer = 0;
  IDirect3D9* m_direct3D = nullptr;
  IDirect3DDevice9* m_device = nullptr;
  HWND m_window = nullptr;
  bool m_ok = false;
  IDirect3DVertexDeclaration9* m_declaration = nullptr;
  IDirect3DVertexBuffer9* m_vertices = nullptr;
  IDirect3DTexture9* m_textures[2] = {};
  std::vector<IDirect3DVertexShader9*> m_vertexShaders;
  std::vector<IDirect3DPixelShader9*> m_pixelShaders;
};

struct Recorded {
  std::unique_ptr<ShaderScene> scene;
  GlRecording frame;
  std::unique_ptr<GlRecording> minimal;
  bool ok = false;
};

bool drawsTheFrame(ShaderScene& scene, GlRecording& recording,
                   const std::vector<uint32_t>& expected) {
  scene.spoil();
  recording.replay(0);
  return scene.pixels() == expected;
}

Recorded& recorded() {
  static Recorded r;
  static bool made = false;
  if (made) return r;
  made = true;
  r.scene.reset(new ShaderScene());
  if (!r.scene->ready() || !r.scene->frame()) {
    std::fprintf(stderr, "d3d9_gl_shader_frame_bench: the scene was not drawn\n");
    return r;
  }
  glFinish();
  r.frame.start();
  const bool drawn = r.scene->frame();
  r.frame.stop();
  const std::vector<uint32_t> expected = r.scene->pixels();
  for (const std::string& name : r.frame.unreplayable()) {
    std::fprintf(stderr, "d3d9_gl_shader_frame_bench: the frame calls %s, which cannot be replayed\n",
                 name.c_str());
  }
  if (!drawn || r.frame.count("glDrawArrays") != size_t(kDraws) ||
      !r.frame.unreplayable().empty() || expected.empty()) {
    std::fprintf(stderr, "d3d9_gl_shader_frame_bench: the recorded frame is not the frame\n");
    return r;
  }
  r.minimal = r.frame.withoutRedundantCalls();
  bool same = true;
  for (GlRecording* replayed : {&r.frame, r.minimal.get()}) {
    if (drawsTheFrame(*r.scene, *replayed, expected)) continue;
    std::fprintf(stderr, "d3d9_gl_shader_frame_bench: the replay of %s draws another frame\n",
                 replayed == &r.frame ? "the recorded calls" : "the least calls");
    same = false;
  }
  // Each replay starts from the state the frame before it left.
  r.scene->frame();
  r.ok = same;
  return r;
}

void counters(benchmark::State& state, const Recorded& r) {
  state.counters["gl_calls"] = double(r.frame.callCount());
  state.counters["minimal_gl_calls"] = double(r.minimal ? r.minimal->callCount() : 0);
  state.counters["draws"] = double(kDraws);
}

void BM_ShaderFrame(benchmark::State& state) {
  Recorded& r = recorded();
  if (!r.ok) {
    state.SkipWithError("the frame could not be recorded and replayed");
    return;
  }
  for (auto _ : state) {
    if (!r.scene->frame()) {
      state.SkipWithError("the frame was not drawn");
      break;
    }
    glFinish();
  }
  counters(state, r);
}
BENCHMARK(BM_ShaderFrame)->Unit(benchmark::kMicrosecond);

void replayed(benchmark::State& state, bool minimal) {
  Recorded& r = recorded();
  if (!r.ok) {
    state.SkipWithError("the frame could not be recorded and replayed");
    return;
  }
  GlRecording& calls = minimal ? *r.minimal : r.frame;
  for (auto _ : state) {
    calls.replay(0);
    glFinish();
  }
  // The device's next frame starts from what its last frame left.
  gl::test::forgetGlState();
  r.scene->frame();
  counters(state, r);
}

void BM_ShaderFrame_Baseline_GlReplay(benchmark::State& state) { replayed(state, false); }
BENCHMARK(BM_ShaderFrame_Baseline_GlReplay)->Unit(benchmark::kMicrosecond);

void BM_ShaderFrame_MinimalGl(benchmark::State& state) { replayed(state, true); }
BENCHMARK(BM_ShaderFrame_MinimalGl)->Unit(benchmark::kMicrosecond);

}  // namespace
