// The default adapter's modes and current mode are the desktop's, in both
// Direct3D objects (software and OpenGL): the headless display's list as its
// test hooks set it, and SDL's on the SDL backend. A scripted adapter keeps
// its own modes.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "platform/d3d9_gl/gl_device.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/platform/sdl/sdl_window_fixture.h"

using namespace platform;

namespace {

struct Mode {
  uint32_t width, height, rate;
  bool operator==(const Mode& o) const {
    return width == o.width && height == o.height && rate == o.rate;
  }
};

std::ostream& operator<<(std::ostream& os, const Mode& m) {
  return os << m.width << "x" << m.height << "@" << m.rate;
}

// What the object lists for a format; one past the count is refused.
std::vector<Mode> listedModes(IDirect3D9* d3d, uint32_t ordinal, D3DFORMAT format) {
  std::vector<Mode> modes;
  const uint32_t count = d3d->GetAdapterModeCount(ordinal, format);
  for (uint32_t i = 0; i < count; ++i) {
    D3DDISPLAYMODE m;
    EXPECT_EQ(D3D_OK, d3d->EnumAdapterModes(ordinal, format, i, &m)) << i;
    EXPECT_EQ(format, m.Format) << i;
    modes.push_back({m.Width, m.Height, m.RefreshRate});
  }
  D3DDISPLAYMODE past;
  EXPECT_EQ(D3DERR_INVALIDCALL, d3d->EnumAdapterModes(ordinal, format, count, &past));
  return modes;
}

DEVMODEA desktopMode(uint32_t width, uint32_t height, uint32_t rate, uint32_t bits) {
  DEVMODEA m;
  m.dmBitsPerPel = bits;
  m.dmPelsWidth = width;
  m.dmPelsHeight = height;
  m.dmDisplayFrequency = rate;
  return m;
}

// The software object and the OpenGL one (a video driver without OpenGL,
// SDL's dummy one, has only the software object when `glOptional`).
std::vector<IDirect3D9*> bothObjects(IDirect3D9* software, bool glOptional = false) {
  std::vector<IDirect3D9*> objects{software};
  std::string why;
  IDirect3D9* gl = gl::createDirect3D9(&why);
  EXPECT_TRUE(why.empty() || glOptional) << "no OpenGL context: " << why;
  if (gl && why.empty()) {
    objects.push_back(gl);
  } else if (gl) {
    gl->Release();
  }
  return objects;
}

void releaseGl(std::vector<IDirect3D9*>& objects) {
  for (size_t i = 1; i < objects.size(); ++i) objects[i]->Release();
}

TEST_F(D3D9Test, TheDefaultAdapterListsTheDesktopsModesPerFormat) {
  std::vector<IDirect3D9*> objects = bothObjects(d3d());
  // The headless display's own list: the common sizes at 60 and 75 Hz.
  for (IDirect3D9* o : objects) {
    const std::vector<Mode> modes = listedModes(o, 0, D3DFMT_X8R8G8B8);
    ASSERT_EQ(22u, modes.size());
    EXPECT_EQ((Mode{640, 480, 60}), modes.front());
    EXPECT_EQ((Mode{1920, 1080, 75}), modes.back());
    EXPECT_TRUE(listedModes(o, 0, D3DFMT_R5G6B5).empty());
  }

  // A desktop with 32- and 16-bit modes, one listed twice and depths that
  // Direct3D does not list.
  test::setDisplayModes({desktopMode(1024, 768, 60, 32), desktopMode(800, 600, 75, 32),
                         desktopMode(640, 480, 60, 16), desktopMode(1024, 768, 60, 32),
                         desktopMode(1024, 768, 85, 16), desktopMode(320, 200, 70, 8),
                         desktopMode(1280, 720, 60, 15), desktopMode(0, 0, 60, 32)});
  test::setScreenSize(1024, 768);
  test::setDisplayFrequency(85);
  test::D3D9Adapter scripted;
  scripted.modes = {{1600, 1200, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_R5G6B5}};
  test::d3d9Script().adapters.push_back(scripted);
  for (IDirect3D9* o : objects) {
    // Smallest first, as Direct3D lists them.
    EXPECT_EQ((std::vector<Mode>{{800, 600, 75}, {1024, 768, 60}}),
              listedModes(o, 0, D3DFMT_X8R8G8B8));
    EXPECT_EQ((std::vector<Mode>{{640, 480, 60}, {1024, 768, 85}}),
              listedModes(o, 0, D3DFMT_R5G6B5));
    EXPECT_TRUE(listedModes(o, 0, D3DFMT_A8R8G8B8).empty());
    D3DDISPLAYMODE current;
    ASSERT_EQ(D3D_OK, o->GetAdapterDisplayMode(0, &current));
    EXPECT_EQ((Mode{1024, 768, 85}), (Mode{current.Width, current.Height, current.RefreshRate}));
    EXPECT_EQ(D3DFMT_X8R8G8B8, current.Format);
    // The scripted adapter answers its own modes.
    EXPECT_EQ((std::vector<Mode>{{1600, 1200, 60}}), listedModes(o, 1, D3DFMT_X8R8G8B8));
    EXPECT_EQ((std::vector<Mode>{{640, 480, 60}}), listedModes(o, 1, D3DFMT_R5G6B5));
  }

  // Full screen takes a desktop mode and refuses one the desktop lacks.
  HRESULT result = D3D_OK;
  IDirect3DDevice9* device =
      createDevice(fullscreen(800, 600, 75), D3DCREATE_HARDWARE_VERTEXPROCESSING, &result);
  EXPECT_EQ(D3D_OK, result);
  if (device) device->Release();
  EXPECT_EQ(nullptr, createDevice(fullscreen(1920, 1080, 60),
                                  D3DCREATE_HARDWARE_VERTEXPROCESSING, &result));
  EXPECT_EQ(D3DERR_INVALIDCALL, result);

  // While the settings query fails the modes stay, and the current mode is
  // the screen's size at 60 Hz.
  test::setDisplaySettingsFailure(true);
  test::setScreenSize(800, 600);
  for (IDirect3D9* o : objects) {
    EXPECT_EQ(2u, o->GetAdapterModeCount(0, D3DFMT_X8R8G8B8));
    D3DDISPLAYMODE current;
    ASSERT_EQ(D3D_OK, o->GetAdapterDisplayMode(0, &current));
    EXPECT_EQ((Mode{800, 600, 60}), (Mode{current.Width, current.Height, current.RefreshRate}));
  }
  releaseGl(objects);
  test::resetDisplay();
}

}  // namespace

namespace platform {
namespace sdltest {
namespace {

TEST_F(SdlWindowTest, TheDefaultAdapterListsSdlsModes) {
  test::resetD3D9();
  // SDL's modes with a size, per the format of their depth, each once.
  std::vector<Mode> sdl32, sdl16;
  for (int i = 0; i < SDL_GetNumDisplayModes(0); ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
    const int bits = int(SDL_BITSPERPIXEL(m.format));
    std::vector<Mode>* list = bits == 24 || bits == 32 ? &sdl32 : bits == 16 ? &sdl16 : nullptr;
    const uint32_t rate = uint32_t(m.refresh_rate > 0 ? m.refresh_rate : 60);
    const Mode mode{uint32_t(m.w), uint32_t(m.h), rate};
    if (list && std::find(list->begin(), list->end(), mode) == list->end()) list->push_back(mode);
  }
  // Smallest first, as Direct3D lists them; SDL lists the largest first.
  const auto smaller = [](const Mode& x, const Mode& y) {
    return std::tie(x.width, x.height, x.rate) < std::tie(y.width, y.height, y.rate);
  };
  std::sort(sdl32.begin(), sdl32.end(), smaller);
  std::sort(sdl16.begin(), sdl16.end(), smaller);
  SDL_DisplayMode desktop;
  ASSERT_EQ(0, SDL_GetDesktopDisplayMode(0, &desktop));
  const uint32_t desktopRate = uint32_t(desktop.refresh_rate > 0 ? desktop.refresh_rate : 60);
  // A driver that names no mode (the offscreen one) has the desktop's.
  if (sdl32.empty() && sdl16.empty()) {
    sdl32.push_back({uint32_t(desktop.w), uint32_t(desktop.h), desktopRate});
  }

  IDirect3D9* software = softwareDirect3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(nullptr, software);
  const char* driver = SDL_GetCurrentVideoDriver();
  std::vector<IDirect3D9*> objects =
      bothObjects(software, driver && std::string(driver) == "dummy");
  for (IDirect3D9* o : objects) {
    EXPECT_EQ(sdl32, listedModes(o, 0, D3DFMT_X8R8G8B8));
    EXPECT_EQ(sdl16, listedModes(o, 0, D3DFMT_R5G6B5));
    D3DDISPLAYMODE current;
    ASSERT_EQ(D3D_OK, o->GetAdapterDisplayMode(0, &current));
    EXPECT_EQ(uint32_t(desktop.w), current.Width);
    EXPECT_EQ(uint32_t(desktop.h), current.Height);
    EXPECT_EQ(desktopRate, current.RefreshRate);
  }
  releaseGl(objects);
  software->Release();
  test::resetD3D9();
}

}  // namespace
}  // namespace sdltest
}  // namespace platform
