// The OpenGL Direct3D device against the GL calls it stands for, each pair
// in the same run on the same context: the fixed-function program lookup of
// a draw against an unordered_map lookup of the same key, a DXT1 texture
// upload through a lock against the one compressed upload call, and a
// render target read back through GetRenderTargetData against glReadPixels
// of the same pixels.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_gl/gl_device.h"
#include "platform/window.h"

using namespace platform;

namespace {

struct GlDevice {
  GlDevice() {
    std::string why;
    direct3D = gl::createDirect3D9(&why);
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = 256;
    p.BackBufferHeight = 256;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.Windowed = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    WNDCLASSA wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "GlBenchWindow";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "GlBenchWindow", "bench", 0, 0, 0, 256, 256);
    if (direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                               &device) != D3D_OK) {
      device = nullptr;
    }
  }
  ~GlDevice() {
    if (device) device->Release();
    direct3D->Release();
    DestroyWindow(window);
  }
  IDirect3D9* direct3D = nullptr;
  IDirect3DDevice9* device = nullptr;
  HWND window = nullptr;
};

GlDevice& shared() {
  static GlDevice d;
  return d;
}

// Keys of 16 distinct states, looked up in turn as the draws of a frame do.
std::vector<gl::ProgramKey> frameKeys() {
  std::vector<gl::ProgramKey> keys(16);
  for (size_t i = 0; i < keys.size(); ++i) {
    keys[i].ffp.positionT = i & 1;
    keys[i].ffp.color0 = 1;
    keys[i].ffp.texCoordSize[0] = 2;
    keys[i].ffp.alphaFunc = uint8_t(i & 2 ? uint32_t(D3DCMP_GREATEREQUAL) : 0u);
    keys[i].ffp.fogMode = uint8_t(i & 4 ? uint32_t(D3DFOG_LINEAR) : 0u);
    keys[i].ffp.stages[0].colorOp = D3DTOP_MODULATE;
    keys[i].ffp.stages[0].colorArg1 = D3DTA_TEXTURE;
    keys[i].ffp.stages[0].colorArg2 = D3DTA_DIFFUSE;
    keys[i].ffp.stages[0].textureKind = uint8_t(i & 8 ? 1 : 0);
    keys[i].ffp.stages[1].colorOp = D3DTOP_DISABLE;
  }
  return keys;
}

void BM_ProgramLookup(benchmark::State& state) {
  shared();
  std::string why;
  gl::ProgramCache cache(gl::Context::acquire(&why)->state());
  const std::vector<gl::ProgramKey> keys = frameKeys();
  for (const auto& k : keys) cache.find(k);  // built before timing
  size_t i = 0;
  for (auto _ : state) {
    // Runs of four draws in one state, as batched scenes draw.
    benchmark::DoNotOptimize(cache.find(keys[(i++ / 4) % keys.size()]));
  }
}
BENCHMARK(BM_ProgramLookup);

void BM_ProgramLookup_Baseline_unordered_map(benchmark::State& state) {
  std::unordered_map<gl::ProgramKey, int, gl::ProgramKeyHash> map;
  const std::vector<gl::ProgramKey> keys = frameKeys();
  for (size_t k = 0; k < keys.size(); ++k) map.emplace(keys[k], int(k));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(keys[(i++ / 4) % keys.size()]));
  }
}
BENCHMARK(BM_ProgramLookup_Baseline_unordered_map);

constexpr uint32_t kSide = 256;

std::vector<uint8_t> dxtBytes() {
  std::vector<uint8_t> bytes(size_t(kSide / 4) * (kSide / 4) * 8);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31 + 7);
  return bytes;
}

void BM_Dxt1Upload(benchmark::State& state) {
  IDirect3DDevice9* device = shared().device;
  IDirect3DTexture9* texture = nullptr;
  device->CreateTexture(kSide, kSide, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr);
  const std::vector<uint8_t> bytes = dxtBytes();
  for (auto _ : state) {
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    std::memcpy(locked.pBits, bytes.data(), bytes.size());
    texture->UnlockRect(0);
    glFinish();
  }
  texture->Release();
}
BENCHMARK(BM_Dxt1Upload);

void BM_Dxt1Upload_Baseline_glCompressedTexSubImage2D(benchmark::State& state) {
  shared();
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const std::vector<uint8_t> bytes = dxtBytes();
  std::vector<uint8_t> staging(bytes.size());
  // The level's storage is made once, as the device makes it with the
  // texture; each upload then replaces its bytes.
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, kSide, kSide, 0,
                         GLsizei(staging.size()), staging.data());
  for (auto _ : state) {
    // The same copy into the bytes the upload reads.
    std::memcpy(staging.data(), bytes.data(), bytes.size());
    glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide,
                              GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GLsizei(staging.size()),
                              staging.data());
    glFinish();
  }
  glDeleteTextures(1, &name);
  // Its binding went behind the device's shadow of GL state.
  gl::test::forgetGlState();
}
BENCHMARK(BM_Dxt1Upload_Baseline_glCompressedTexSubImage2D);

void BM_RenderTargetReadBack(benchmark::State& state) {
  IDirect3DDevice9* device = shared().device;
  IDirect3DTexture9* target = nullptr;
  device->CreateTexture(kSide, kSide, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                        &target, nullptr);
  IDirect3DSurface9* level = nullptr;
  target->GetSurfaceLevel(0, &level);
  IDirect3DSurface9* copy = nullptr;
  device->CreateOffscreenPlainSurface(kSide, kSide, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                      nullptr);
  for (auto _ : state) {
    device->GetRenderTargetData(level, copy);
    D3DLOCKED_RECT locked;
    copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    benchmark::DoNotOptimize(locked.pBits);
    copy->UnlockRect();
  }
  copy->Release();
  level->Release();
  target->Release();
}
BENCHMARK(BM_RenderTargetReadBack);

void BM_RenderTargetReadBack_Baseline_glReadPixels(benchmark::State& state) {
  shared();
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // A target with content, as the device's is.
  std::vector<uint32_t> content(size_t(kSide) * kSide, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               content.data());
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  std::vector<uint32_t> pixels(size_t(kSide) * kSide);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (auto _ : state) {
    glReadPixels(0, 0, kSide, kSide, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  gl::test::forgetGlState();
}
BENCHMARK(BM_RenderTargetReadBack_Baseline_glReadPixels);

}  // namespace
