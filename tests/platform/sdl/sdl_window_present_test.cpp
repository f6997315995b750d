// The OpenGL device presents into the SDL window behind its window: the
// window's own pixels after a Present are the back buffer's, the top row at
// the top, while the front image the screenshots read stays as it was.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9_gl/gl_device.h"
#include "tests/platform/sdl/sdl_window_fixture.h"

using namespace platform;
using namespace platform::sdltest;

namespace {

// The few GL calls the test reads the window with, through SDL (the
// test program does not link the GL loader).
struct WindowReader {
  using BindFramebuffer = void (*)(uint32_t, uint32_t);
  using ReadPixels = void (*)(int, int, int, int, uint32_t, uint32_t, void*);
  BindFramebuffer bindFramebuffer =
      reinterpret_cast<BindFramebuffer>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  ReadPixels readPixels = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));

  // The pixel at (x, y) from the window's top left, as 0xAARRGGBB.
  uint32_t at(int x, int y, int height) const {
    uint8_t rgba[4] = {};
    bindFramebuffer(0x8CA8 /* GL_READ_FRAMEBUFFER */, 0);
    readPixels(x, height - 1 - y, 1, 1, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, rgba);
    return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
  }
};

TEST_F(SdlWindowTest, TheOpenGLDevicePresentsIntoTheWindow) {
  if (!(SDL_GetWindowFlags(native) & SDL_WINDOW_OPENGL)) {
    GTEST_SKIP() << "SDL's video driver " << SDL_GetCurrentVideoDriver() << " has no OpenGL";
  }
  std::string why;
  IDirect3D9* d3d = gl::createDirect3D9(&why);
  ASSERT_NE(nullptr, d3d);
  ASSERT_TRUE(why.empty()) << why;
  D3DPRESENT_PARAMETERS p;
  p.BackBufferWidth = 640;
  p.BackBufferHeight = 480;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_COPY;
  p.Windowed = 1;
  p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(D3D_OK, d3d->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device));
  // Red over the whole frame, blue over its top quarter.
  ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0));
  const D3DRECT top{0, 0, 640, 120};
  ASSERT_EQ(D3D_OK, device->Clear(1, &top, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0));
  ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(native, SDL_GL_GetCurrentWindow());

  const WindowReader reader;
  ASSERT_NE(nullptr, reader.readPixels);
  const struct {
    int x, y;
    uint32_t want;
  } pixels[] = {{0, 0, 0xFF0000FFu},   {639, 119, 0xFF0000FFu}, {0, 120, 0xFFFF0000u},
                {320, 240, 0xFFFF0000u}, {639, 479, 0xFFFF0000u}};
  for (const auto& px : pixels) {
    EXPECT_EQ(px.want, reader.at(px.x, px.y, 480)) << px.x << "," << px.y;
  }
  // The reader bound the window's framebuffer behind the device.
  gl::test::forgetGlState();
  // The front image is the same frame, top row first.
  auto* gl = static_cast<gl::Device9*>(device);
  ASSERT_EQ(size_t(640 * 480), gl->frontImage().size());
  EXPECT_EQ(0xFF0000FFu, gl->frontImage()[0]);
  EXPECT_EQ(0xFFFF0000u, gl->frontImage()[640 * 479]);
  EXPECT_EQ(1, gl->presentCount());
  EXPECT_EQ(0, SDL_GL_GetSwapInterval());  // D3DPRESENT_INTERVAL_IMMEDIATE
  EXPECT_EQ(0u, device->Release());

  // A device that waits for the vertical blank: the window swaps with it,
  // where the driver can.
  p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  ASSERT_EQ(D3D_OK, d3d->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device));
  ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
  const int interval = SDL_GL_GetSwapInterval();
  if (SDL_GL_SetSwapInterval(1) == 0) {
    EXPECT_EQ(1, interval);
  }
  EXPECT_EQ(0u, device->Release());
  d3d->Release();
}

}  // namespace
