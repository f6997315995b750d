// A window and a video system whose device is the software device, as the
// benchmarks that draw or upload need them; optionally the global video
// system while it lives.
#pragma once

#include <memory>
#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/window.h"
#include "render/video_system.h"

class BenchVideo {
 public:
  // Each step needs the one before: the class for the window, the window for the device, and the
  // video system for the Direct3D object that creates it. The destructor undoes them in reverse.
  BenchVideo(const char* windowClass, uint32_t width, uint32_t height, bool depthStencil,
             bool global)
      : m_class(windowClass), m_global(global) {
    platform::WNDCLASSA wc;
    wc.lpfnWndProc = &platform::DefWindowProcA;
    wc.lpszClassName = windowClass;
    platform::RegisterClassA(&wc);
    window = platform::CreateWindowExA(0, windowClass, "bench", 0, 0, 0, int(width), int(height));
    video.reset(new VideoSystem());
    // Published before the device exists, so g_video has no device until CreateDevice below has
    // filled it in.
    if (global) g_video = video.get();
    platform::D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = platform::D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = platform::D3DSWAPEFFECT_COPY;
    p.Windowed = 1;
    if (depthStencil) {
      p.EnableAutoDepthStencil = 1;
      p.AutoDepthStencilFormat = platform::D3DFMT_D24S8;
    }
    video->direct3D->CreateDevice(0, platform::D3DDEVTYPE_HAL, window,
                                  platform::D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                  &video->device.d3dDevice);
    // A borrowed pointer that the video system releases; it must not be used after `video` is
    // reset.
    device = video->device.d3dDevice;
  }
  ~BenchVideo() {
    // Another video system installed in the meantime is left in place.
    if (m_global && g_video == video.get()) g_video = nullptr;
    video.reset();  // releases the device
    platform::DestroyWindow(window);
    platform::UnregisterClassA(m_class.c_str());
  }
  BenchVideo(const BenchVideo&) = delete;
  BenchVideo& operator=(const BenchVideo&) = delete;

  platform::HWND window = nullptr;
  std::unique_ptr<VideoSystem> video;
  platform::IDirect3DDevice9* device = nullptr;

 private:
  // Kept as a copy because the destructor unregisters by name, when the caller's string may be
  // gone.
  std::string m_class;
  bool m_global;
};
