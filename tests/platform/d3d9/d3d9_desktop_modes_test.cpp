// The default adapter's modes and current mode are the desktop's, in both
// Direct3D objects (software and OpenGL): the headless display's list as its
// test hooks set it, and SDL's on the SDL backend, with the standard sizes
// below the desktop when the display names none of its own. A scripted
// adapter keeps its own modes.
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

bool smallerMode(const Mode& x, const Mode& y) {
  return std::tie(x.width, x.height, x.rate) < std::tie(y.width, y.height, y.rate);
}

// What an adapter lists for a display that names `own` (and no mode smaller
// than its desktop) must hold: every mode the display names, the standard
// sizes that fit the desktop at its rate, nothing larger than the desktop
// that the display did not name, each mode once, smallest first.
void expectStandardModesBelow(const std::vector<Mode>& listed, const std::vector<Mode>& own,
                              const Mode& desktop) {
  for (const Mode& m : own) {
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), m)) << m;
  }
  const Mode standard[] = {{640, 480, 0}, {800, 600, 0}, {1024, 768, 0}, {1280, 720, 0},
                           {1280, 1024, 0}, {1600, 1200, 0}, {1920, 1080, 0}, {2560, 1440, 0}};
  for (Mode m : standard) {
    const bool fits = m.width <= desktop.width && m.height <= desktop.height;
    const bool named = std::any_of(own.begin(), own.end(), [&](const Mode& o) {
      return o.width == m.width && o.height == m.height;
    });
    m.rate = desktop.rate;
    const bool found = std::find(listed.begin(), listed.end(), m) != listed.end();
    if (!named) {
      EXPECT_EQ(fits, found) << m << " on a desktop of " << desktop;
    }
  }
  for (const Mode& m : listed) {
    const bool named = std::find(own.begin(), own.end(), m) != own.end();
    if (named) continue;
    EXPECT_EQ(desktop.rate, m.rate) << m;
    EXPECT_TRUE(m.width <= desktop.width && m.height <= desktop.height) << m;
  }
  for (size_t i = 1; i < listed.size(); ++i) {
    EXPECT_TRUE(smallerMode(listed[i - 1], listed[i])) << listed[i - 1] << " before " << listed[i];
  }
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

// A display that names only the mode it runs in (a virtual X server) still
// runs the standard sizes below it, as a driver's list gives them to
// Direct3D; one that names a smaller mode is listed as it is.
TEST_F(D3D9Test, ADisplayNamingOnlyItsOwnModeListsTheStandardSizesBelowIt) {
  struct Case {
    const char* name;
    Mode desktop;
    std::vector<Mode> named;  // 32 bits
    std::vector<Mode> exact;  // the whole list when given
  };
  const Case cases[] = {
      {"a full-HD desktop", {1920, 1080, 60}, {{1920, 1080, 60}}, {}},
      {"a 1024 x 768 desktop at 75 Hz",
       {1024, 768, 75},
       {{1024, 768, 75}},
       {{640, 480, 75}, {800, 600, 75}, {1024, 768, 75}}},
      {"a desktop of no standard size that names no mode",
       {1000, 700, 60},
       {},
       {{640, 480, 60}, {800, 600, 60}, {1000, 700, 60}}},
      {"its own size at two rates",
       {1280, 1024, 60},
       {{1280, 1024, 75}, {1280, 1024, 60}},
       {}},
      {"only larger modes than the desktop", {1280, 720, 60}, {{1920, 1080, 60}}, {}},
      {"a smaller mode named",
       {1920, 1080, 60},
       {{1920, 1080, 60}, {800, 600, 60}},
       {{800, 600, 60}, {1920, 1080, 60}}},
  };
  std::vector<IDirect3D9*> objects = bothObjects(d3d());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DEVMODEA> named;
    for (const Mode& m : c.named) named.push_back(desktopMode(m.width, m.height, m.rate, 32));
    test::setDisplayModes(named);
    test::setScreenSize(int(c.desktop.width), int(c.desktop.height));
    test::setDisplayFrequency(c.desktop.rate);
    for (IDirect3D9* o : objects) {
      const std::vector<Mode> listed = listedModes(o, 0, D3DFMT_X8R8G8B8);
      if (!c.exact.empty()) {
        EXPECT_EQ(c.exact, listed);
      } else {
        expectStandardModesBelow(listed, c.named, c.desktop);
      }
      // The desktop's own size is always there; no 16-bit mode is made up.
      EXPECT_NE(listed.end(), std::find_if(listed.begin(), listed.end(), [&](const Mode& m) {
                  return m.width == c.desktop.width && m.height == c.desktop.height;
                }));
      EXPECT_TRUE(listedModes(o, 0, D3DFMT_R5G6B5).empty());
    }
  }
  // A full-screen device takes one of the sizes below the desktop.
  test::setDisplayModes({desktopMode(1920, 1080, 60, 32)});
  test::setScreenSize(1920, 1080);
  test::setDisplayFrequency(60);
  HRESULT result = D3D_OK;
  IDirect3DDevice9* device =
      createDevice(fullscreen(1024, 768, 60), D3DCREATE_HARDWARE_VERTEXPROCESSING, &result);
  EXPECT_EQ(D3D_OK, result);
  if (device) device->Release();
  EXPECT_EQ(nullptr, createDevice(fullscreen(1600, 1200, 60),
                                  D3DCREATE_HARDWARE_VERTEXPROCESSING, &result));
  EXPECT_EQ(D3DERR_INVALIDCALL, result);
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
  std::sort(sdl32.begin(), sdl32.end(), smallerMode);
  std::sort(sdl16.begin(), sdl16.end(), smallerMode);
  SDL_DisplayMode desktop;
  ASSERT_EQ(0, SDL_GetDesktopDisplayMode(0, &desktop));
  const uint32_t desktopRate = uint32_t(desktop.refresh_rate > 0 ? desktop.refresh_rate : 60);
  const Mode desktopMode{uint32_t(desktop.w), uint32_t(desktop.h), desktopRate};
  // A driver that names no mode below the desktop's (the offscreen one
  // names none, Xvfb only its own) has the standard sizes up to it too.
  const bool smallerNamed = std::any_of(sdl32.begin(), sdl32.end(), [&](const Mode& m) {
    return m.width < desktopMode.width || m.height < desktopMode.height;
  });

  IDirect3D9* software = softwareDirect3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(nullptr, software);
  const char* driver = SDL_GetCurrentVideoDriver();
  std::vector<IDirect3D9*> objects =
      bothObjects(software, driver && std::string(driver) == "dummy");
  for (IDirect3D9* o : objects) {
    if (smallerNamed) {
      EXPECT_EQ(sdl32, listedModes(o, 0, D3DFMT_X8R8G8B8));
    } else {
      expectStandardModesBelow(listedModes(o, 0, D3DFMT_X8R8G8B8), sdl32, desktopMode);
    }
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
