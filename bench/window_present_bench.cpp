// The OpenGL device's Present into its window on the SDL backend against
// the plainest SDL/GL present of the same pixels, on an X server of the
// program's own (Xvfb, Mesa's software rasteriser):
//   BM_PresentIntoWindow       Device9::Present of a 1280 x 720 back buffer
//                              (cleared once to a pattern of colours) into
//                              the window's SDL window, without waiting for
//                              a vertical blank: the frame blitted upside
//                              down onto the window's drawable and the
//                              buffers swapped (the front image stays on
//                              the GPU until something asks for it)
//             /                BM_PresentIntoWindow_Baseline_BlitSwap: the
//                              same pixels in a framebuffer of their own
//                              blitted the same way onto the same window and
//                              swapped, straight through GL and SDL
//             /                BM_PresentIntoWindow_Baseline_ReadBlitSwap:
//                              the same with a read-back of the frame into
//                              memory, as the device's Present made for its
//                              front image before it kept that on the GPU
// Target: within 1.2x of the blit and swap.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_gl/gl_device.h"
#include "platform/platform_backend.h"
#include "platform/window.h"
#include "platform/window_host.h"
#include "tests/support/x_server.h"

using namespace platform;

namespace {

constexpr uint32_t kPresentWidth = 1280;
constexpr uint32_t kPresentHeight = 720;

struct PresentBench {
  PresentBench() {
    if (!x.running()) {
      why = x.why();
      return;
    }
    setDefaultPlatformBackend(PlatformBackend::kSdl, false);
    direct3D = gl::createDirect3D9(&why);
    if (!direct3D) return;
    WNDCLASSA wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "PresentBenchWindow";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "PresentBenchWindow", "present bench", WS_POPUP | WS_VISIBLE, 0, 0,
                             int(kPresentWidth), int(kPresentHeight));
    shown = static_cast<SDL_Window*>(nativeHostWindow(window));
    if (!shown) {
      why = "the window has no SDL window";
      return;
    }
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = kPresentWidth;
    p.BackBufferHeight = kPresentHeight;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.Windowed = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                               &device) != D3D_OK) {
      device = nullptr;
      why = "no OpenGL device";
      return;
    }
    // Four bands of colour, the same in the device's back buffer and in the
    // baseline's framebuffer.
    for (uint32_t band = 0; band < 4; ++band) {
      D3DRECT r;
      r.y1 = int32_t(band * kPresentHeight / 4);
      r.x2 = int32_t(kPresentWidth);
      r.y2 = int32_t((band + 1) * kPresentHeight / 4);
      device->Clear(1, &r, D3DCLEAR_TARGET, kColours[band], 1.0f, 0);
    }
    device->Present(nullptr, nullptr, nullptr, nullptr);
    context = SDL_GL_GetCurrentContext();
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    std::vector<uint32_t> pixels(size_t(kPresentWidth) * kPresentHeight);
    for (uint32_t y = 0; y < kPresentHeight; ++y) {
      for (uint32_t xx = 0; xx < kPresentWidth; ++xx) {
        pixels[size_t(y) * kPresentWidth + xx] = kColours[y * 4 / kPresentHeight] | 0xFF000000u;
      }
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(kPresentWidth), GLsizei(kPresentHeight), 0,
                 GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    front.resize(pixels.size());
    ready = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!ready) why = "the baseline's framebuffer is incomplete";
    platform::gl::test::forgetGlState();
  }

  ~PresentBench() {
    if (device) device->Release();
    if (direct3D) direct3D->Release();
    if (window) DestroyWindow(window);
    setDefaultPlatformBackend(PlatformBackend::kHeadless, false);
  }

  // The baseline's present: the framebuffer blitted upside down onto the
  // window's drawable, the buffers swapped.
  void blitSwap(bool readBack) {
    SDL_GL_MakeCurrent(shown, context);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    if (readBack) {
      glReadPixels(0, 0, GLsizei(kPresentWidth), GLsizei(kPresentHeight), GL_BGRA,
                   GL_UNSIGNED_INT_8_8_8_8_REV, front.data());
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(shown, &w, &h);
    glBlitFramebuffer(0, 0, GLint(kPresentWidth), GLint(kPresentHeight), 0, h, w, 0,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(shown);
    // Its bindings went behind the device's shadow of GL state.
    platform::gl::test::forgetGlState();
  }

  static constexpr D3DCOLOR kColours[4] = {0xFF2040C0u, 0xFFC04020u, 0xFF20C040u, 0xFFE0E0E0u};

  XServer x;
  std::string why;
  IDirect3D9* direct3D = nullptr;
  IDirect3DDevice9* device = nullptr;
  HWND window = nullptr;
  SDL_Window* shown = nullptr;
  SDL_GLContext context = nullptr;
  GLuint texture = 0;
  GLuint framebuffer = 0;
  std::vector<uint32_t> front;
  bool ready = false;
};

constexpr D3DCOLOR PresentBench::kColours[4];

PresentBench& presentBench() {
  static PresentBench b;
  return b;
}

void BM_PresentIntoWindow(benchmark::State& state) {
  PresentBench& b = presentBench();
  if (!b.ready) {
    state.SkipWithError(b.why.c_str());
    return;
  }
  for (auto _ : state) {
    if (b.device->Present(nullptr, nullptr, nullptr, nullptr) != D3D_OK) {
      state.SkipWithError("Present failed");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PresentIntoWindow)->Unit(benchmark::kMicrosecond);

void BM_PresentIntoWindow_Baseline_BlitSwap(benchmark::State& state) {
  PresentBench& b = presentBench();
  if (!b.ready) {
    state.SkipWithError(b.why.c_str());
    return;
  }
  for (auto _ : state) b.blitSwap(false);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PresentIntoWindow_Baseline_BlitSwap)->Unit(benchmark::kMicrosecond);

void BM_PresentIntoWindow_Baseline_ReadBlitSwap(benchmark::State& state) {
  PresentBench& b = presentBench();
  if (!b.ready) {
    state.SkipWithError(b.why.c_str());
    return;
  }
  for (auto _ : state) {
    b.blitSwap(true);
    benchmark::DoNotOptimize(b.front.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PresentIntoWindow_Baseline_ReadBlitSwap)->Unit(benchmark::kMicrosecond);

}  // namespace
