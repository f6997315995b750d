// The software device's clears and Present on a 1920 x 1080 back buffer,
// each against the memory function doing the same bytes: memset for the
// clears, memcpy for Present's copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9_software/software_device.h"
#include "platform/window.h"

using namespace platform;

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
// A rectangle of all but the last column: every row is written, the
// surface's planes stay laid out in memory (a clear of the whole surface
// keeps only its value).
constexpr D3DRECT kMostOfIt{0, 0, int32_t(kWidth - 1), int32_t(kHeight)};
constexpr size_t kMostPixels = size_t(kWidth - 1) * kHeight;
constexpr uint32_t kColour = 0xFF203040u;

struct DeviceSetup {
  DeviceSetup() {
    WNDCLASSA wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "SoftwareDeviceBench";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "SoftwareDeviceBench", "bench", 0, 0, 0, kWidth, kHeight);
    direct3D = softwareDirect3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = kWidth;
    p.BackBufferHeight = kHeight;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                           &device);
  }
  ~DeviceSetup() {
    if (device) device->Release();
    if (direct3D) direct3D->Release();
    DestroyWindow(window);
    UnregisterClassA("SoftwareDeviceBench");
  }
  SoftwareDevice9* soft() const { return static_cast<SoftwareDevice9*>(device); }

  HWND window = nullptr;
  IDirect3D9* direct3D = nullptr;
  IDirect3DDevice9* device = nullptr;
};

// Two colours in turn, so that no clear finds the plane holding its value.
void BM_ClearTarget(benchmark::State& state) {
  DeviceSetup s;
  if (!s.device) return state.SkipWithError("no device");
  uint32_t colour = kColour;
  for (auto _ : state) {
    s.device->Clear(1, &kMostOfIt, D3DCLEAR_TARGET, colour, 1.0f, 0);
    colour ^= 0x00FFFF00u;
  }
  if (s.soft()->backBuffer().pixel(kWidth - 2, kHeight - 1) != (colour ^ 0x00FFFF00u)) {
    state.SkipWithError("the clear did not reach the last row");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMostPixels * 4));
}
BENCHMARK(BM_ClearTarget)->Unit(benchmark::kMicrosecond);

void BM_ClearTarget_Baseline_memset(benchmark::State& state) {
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 1u);
  int value = 0x20;
  for (auto _ : state) {
    std::memset(pixels.data(), value, kMostPixels * 4);
    value ^= 0x55;
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMostPixels * 4));
}
BENCHMARK(BM_ClearTarget_Baseline_memset)->Unit(benchmark::kMicrosecond);

// Depth and stencil together (the per-frame clear): four bytes of depth
// and one of stencil a pixel.
void BM_ClearDepthStencil(benchmark::State& state) {
  DeviceSetup s;
  if (!s.device) return state.SkipWithError("no device");
  // Both planes laid out first; then the values alternate, so that every
  // clear writes both.
  s.device->Clear(1, &kMostOfIt, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.5f, 1);
  float z = 1.0f;
  uint32_t stencil = 0;
  for (auto _ : state) {
    s.device->Clear(1, &kMostOfIt, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, z, stencil);
    z = z == 1.0f ? 0.5f : 1.0f;
    stencil ^= 1;
  }
  const SoftwareDepthBuffer& depth = s.soft()->depthBuffer();
  if (depth.depth.uniform() || depth.depth[kMostPixels - 2] != (z == 1.0f ? 0.5f : 1.0f) ||
      depth.stencil[kMostPixels - 2] != (stencil ^ 1)) {
    state.SkipWithError("the clear did not write the depth and stencil planes");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMostPixels * 5));
}
BENCHMARK(BM_ClearDepthStencil)->Unit(benchmark::kMicrosecond);

void BM_ClearDepthStencil_Baseline_memset(benchmark::State& state) {
  std::vector<float> depth(size_t(kWidth) * kHeight, 0.5f);
  std::vector<uint8_t> stencil(size_t(kWidth) * kHeight, 1);
  int value = 0x3F;
  int stencilValue = 0;
  for (auto _ : state) {
    std::memset(depth.data(), value, kMostPixels * 4);
    std::memset(stencil.data(), stencilValue, kMostPixels);
    value ^= 0x40;
    stencilValue ^= 1;
    benchmark::DoNotOptimize(depth.data());
    benchmark::DoNotOptimize(stencil.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMostPixels * 5));
}
BENCHMARK(BM_ClearDepthStencil_Baseline_memset)->Unit(benchmark::kMicrosecond);

// Present of a back buffer laid out in memory (a part of it cleared): the
// whole buffer copied into the front image.
void BM_Present(benchmark::State& state) {
  DeviceSetup s;
  if (!s.device) return state.SkipWithError("no device");
  s.device->Clear(1, &kMostOfIt, D3DCLEAR_TARGET, kColour, 1.0f, 0);
  for (auto _ : state) s.device->Present(nullptr, nullptr, nullptr, nullptr);
  if (s.soft()->frontImage().pixel(0, kHeight - 1) != kColour ||
      s.soft()->frontImage().pixel(kWidth - 1, 0) != 0u) {
    state.SkipWithError("Present did not copy the back buffer");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWidth) * kHeight * 4);
}
BENCHMARK(BM_Present)->Unit(benchmark::kMicrosecond);

void BM_Present_Baseline_memcpy(benchmark::State& state) {
  std::vector<uint32_t> back(size_t(kWidth) * kHeight, kColour);
  std::vector<uint32_t> front(size_t(kWidth) * kHeight, 0u);
  for (auto _ : state) {
    std::memcpy(front.data(), back.data(), back.size() * 4);
    benchmark::DoNotOptimize(front.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWidth) * kHeight * 4);
}
BENCHMARK(BM_Present_Baseline_memcpy)->Unit(benchmark::kMicrosecond);

// For reference: a clear of the whole surface and its Present, which keep
// one value and copy nothing.
void BM_ClearWholeAndPresent(benchmark::State& state) {
  DeviceSetup s;
  if (!s.device) return state.SkipWithError("no device");
  for (auto _ : state) {
    s.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kColour,
                    1.0f, 0);
    s.device->Present(nullptr, nullptr, nullptr, nullptr);
  }
  if (s.soft()->frontImage().pixel(kWidth - 1, kHeight - 1) != kColour) {
    state.SkipWithError("the whole clear was not presented");
  }
}
BENCHMARK(BM_ClearWholeAndPresent)->Unit(benchmark::kMicrosecond);

}  // namespace
