// A fixture for the software Direct3D 9: the default description, a window
// to create devices on, the Direct3D object through the library as the
// engine loads it, and full-screen and windowed present parameters.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_software/software_device.h"
#include "platform/display.h"
#include "platform/library.h"
#include "platform/window.h"

class D3D9Test : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::test::resetD3D9();
    platform::test::resetDisplay();
    platform::test::setScreenSize(1920, 1080);
    platform::WNDCLASSA wc;
    wc.lpfnWndProc = &platform::DefWindowProcA;
    wc.lpszClassName = "D3D9TestWindow";
    platform::RegisterClassA(&wc);
    window = platform::CreateWindowExA(0, "D3D9TestWindow", "test", 0, 0, 0, 640, 480);
  }

  void TearDown() override {
    if (direct3D) direct3D->Release();
    if (library) platform::FreeLibrary(library);
    platform::DestroyWindow(window);
    platform::UnregisterClassA("D3D9TestWindow");
    platform::test::resetD3D9();
  }

  // The Direct3D object as the engine makes it: the library's entry point.
  platform::IDirect3D9* d3d() {
    if (direct3D) return direct3D;
    library = platform::LoadLibraryA("d3d9.dll");
    auto create = reinterpret_cast<platform::Direct3DCreate9Proc>(
        platform::GetProcAddress(library, "Direct3DCreate9"));
    direct3D = create ? create(platform::D3D_SDK_VERSION) : nullptr;
    return direct3D;
  }

  static platform::D3DPRESENT_PARAMETERS fullscreen(uint32_t width, uint32_t height,
                                                    uint32_t rate) {
    platform::D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = platform::D3DFMT_X8R8G8B8;
    p.BackBufferCount = 2;
    p.SwapEffect = platform::D3DSWAPEFFECT_DISCARD;
    p.FullScreen_RefreshRateInHz = rate;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = platform::D3DFMT_D24S8;
    return p;
  }

  static platform::D3DPRESENT_PARAMETERS windowed(uint32_t width, uint32_t height) {
    platform::D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = platform::D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = platform::D3DSWAPEFFECT_COPY;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = platform::D3DFMT_D16;
    return p;
  }

  // A device of the default adapter, or null (the result goes to `result`).
  platform::IDirect3DDevice9* createDevice(platform::D3DPRESENT_PARAMETERS p,
                                           uint32_t flags = platform::D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                           platform::HRESULT* result = nullptr) {
    platform::IDirect3DDevice9* device = nullptr;
    platform::HRESULT r =
        d3d()->CreateDevice(0, platform::D3DDEVTYPE_HAL, window, flags, &p, &device);
    if (result) *result = r;
    return device;
  }

  platform::HWND window = nullptr;
  platform::HMODULE library = nullptr;
  platform::IDirect3D9* direct3D = nullptr;
};

// A device of the test's own (made by each test or its SetUp) and the
// objects it holds until TearDown lets them go, with the surfaces and the
// read-back several device tests use.
class D3D9HoldingTest : public D3D9Test {
 protected:
  void TearDown() override {
    releaseHeld();
    if (device) device->Release();
    D3D9Test::TearDown();
  }

  void releaseHeld() {
    for (platform::IDirect3DUnknown* held : keep) held->Release();
    keep.clear();
  }

  template <typename T>
  T* hold(T* object) {
    if (object) keep.push_back(object);
    return object;
  }

  platform::IDirect3DSurface9* plain(uint32_t w, uint32_t h, platform::D3DFORMAT format,
                                     platform::D3DPOOL pool) {
    platform::IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(platform::D3D_OK,
              device->CreateOffscreenPlainSurface(w, h, format, pool, &s, nullptr));
    return hold(s);
  }

  // The pixels of a 32-bit render target, rows from the top, read back
  // through a system-memory copy.
  std::vector<uint32_t> pixels(platform::IDirect3DSurface9* source) {
    platform::D3DSURFACE_DESC desc;
    source->GetDesc(&desc);
    platform::IDirect3DSurface9* copy =
        plain(desc.Width, desc.Height, desc.Format, platform::D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(platform::D3D_OK, device->GetRenderTargetData(source, copy));
    platform::D3DLOCKED_RECT locked;
    EXPECT_EQ(platform::D3D_OK, copy->LockRect(&locked, nullptr, platform::D3DLOCK_READONLY));
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < desc.Height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                          size_t(y) * locked.Pitch);
      out.insert(out.end(), row, row + desc.Width);
    }
    copy->UnlockRect();
    return out;
  }

  platform::IDirect3DDevice9* device = nullptr;
  std::vector<platform::IDirect3DUnknown*> keep;
};

// The software device behind a device interface, for its recorded state.
inline platform::SoftwareDevice9* soft(platform::IDirect3DDevice9* device) {
  return static_cast<platform::SoftwareDevice9*>(device);
}
