// The software Direct3D object: the library and its entry, the scripted
// adapter description, capability checks, scripted failures, the checks of
// device creation and the display service it reads.
#include <cstring>
#include <string>
#include <vector>

#include "platform/system_info.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

using namespace platform;

TEST_F(D3D9Test, TheLibraryAndItsEntryArePresentUntilATestTakesThemAway) {
  ASSERT_NE(nullptr, d3d());

  HMODULE module = LoadLibraryA("D3D9.DLL");
  ASSERT_NE(nullptr, module);
  EXPECT_NE(nullptr, GetProcAddress(module, "Direct3DCreate9"));
  FreeLibrary(module);

  test::removeD3D9Entry();
  module = LoadLibraryA("d3d9.dll");
  ASSERT_NE(nullptr, module);
  EXPECT_EQ(nullptr, GetProcAddress(module, "Direct3DCreate9"));
  FreeLibrary(module);

  test::removeD3D9Library();
  EXPECT_EQ(nullptr, LoadLibraryA("d3d9.dll"));

  test::resetD3D9();
  module = LoadLibraryA("d3d9.dll");
  EXPECT_NE(nullptr, GetProcAddress(module, "Direct3DCreate9"));
  FreeLibrary(module);
}

TEST_F(D3D9Test, AnObjectForAnotherInterfaceVersionIsRefused) {
  EXPECT_EQ(nullptr, softwareDirect3DCreate9(20));
  IDirect3D9* made = softwareDirect3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(0u, made->Release());
}

TEST_F(D3D9Test, TheDefaultAdapterIsAHalWithShaders2AndAPureDevice) {
  ASSERT_EQ(1u, d3d()->GetAdapterCount());
  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(D3D_OK, d3d()->GetAdapterIdentifier(0, 0, &id));
  // No run of four digits: the engine's card classes see no model number.
  const std::string description = id.Description;
  EXPECT_FALSE(description.empty());
  int run = 0, longest = 0;
  for (char c : description) {
    run = (c >= '0' && c <= '9') ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_LT(longest, 4);

  D3DCAPS9 caps;
  ASSERT_EQ(D3D_OK, d3d()->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps));
  EXPECT_EQ(2u, D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion));
  EXPECT_EQ(2u, D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion));
  EXPECT_EQ(0xFFFE0200u, caps.VertexShaderVersion);
  EXPECT_EQ(0xFFFF0200u, caps.PixelShaderVersion);
  EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_PUREDEVICE);
  // The reference rasteriser is not installed; no software device is registered.
  EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d()->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps));
  EXPECT_EQ(D3DERR_INVALIDCALL, d3d()->GetDeviceCaps(0, D3DDEVTYPE_SW, &caps));
  EXPECT_EQ(D3DERR_INVALIDCALL, d3d()->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps));
}

TEST_F(D3D9Test, AdaptersAnswerFromTheScript) {
  test::D3D9Adapter second;
  second.description = "NVIDIA GeForce FX 5200";
  second.vertexShaderVersion = D3DVS_VERSION(1, 1);
  second.pixelShaderVersion = D3DPS_VERSION(1, 4);
  second.devCaps = 0;
  second.modes = {{800, 600, 60, D3DFMT_X8R8G8B8},
                  {1024, 768, 85, D3DFMT_X8R8G8B8},
                  {640, 480, 60, D3DFMT_R5G6B5}};
  second.multiSamples = {{D3DMULTISAMPLE_2_SAMPLES, 3}};
  second.depthStencilFormats = {D3DFMT_D16};
  test::d3d9Script().adapters.push_back(second);

  ASSERT_EQ(2u, d3d()->GetAdapterCount());
  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(D3D_OK, d3d()->GetAdapterIdentifier(1, 0, &id));
  EXPECT_STREQ("NVIDIA GeForce FX 5200", id.Description);
  D3DCAPS9 caps;
  ASSERT_EQ(D3D_OK, d3d()->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps));
  EXPECT_EQ(1u, D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion));
  EXPECT_EQ(4u, D3DSHADER_VERSION_MINOR(caps.PixelShaderVersion));
  EXPECT_EQ(0u, caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);

  // Modes are counted and listed per format.
  ASSERT_EQ(2u, d3d()->GetAdapterModeCount(1, D3DFMT_X8R8G8B8));
  EXPECT_EQ(1u, d3d()->GetAdapterModeCount(1, D3DFMT_R5G6B5));
  D3DDISPLAYMODE mode;
  ASSERT_EQ(D3D_OK, d3d()->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 1, &mode));
  EXPECT_EQ(1024u, mode.Width);
  EXPECT_EQ(85u, mode.RefreshRate);
  EXPECT_EQ(D3DERR_INVALIDCALL, d3d()->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 2, &mode));

  // None is always offered with one level; the listed types with theirs.
  uint32_t levels = 0;
  EXPECT_EQ(D3D_OK, d3d()->CheckDeviceMultiSampleType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, false,
                                                      D3DMULTISAMPLE_NONE, &levels));
  EXPECT_EQ(1u, levels);
  EXPECT_EQ(D3D_OK, d3d()->CheckDeviceMultiSampleType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, false,
                                                      D3DMULTISAMPLE_2_SAMPLES, &levels));
  EXPECT_EQ(3u, levels);
  EXPECT_EQ(D3DERR_NOTAVAILABLE,
            d3d()->CheckDeviceMultiSampleType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, false,
                                              D3DMULTISAMPLE_4_SAMPLES, &levels));
  EXPECT_EQ(0u, levels);

  EXPECT_EQ(D3D_OK, d3d()->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                             D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16));
  EXPECT_EQ(D3DERR_NOTAVAILABLE,
            d3d()->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                     D3DRTYPE_SURFACE, D3DFMT_D24S8));
  EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d()->CheckDepthStencilMatch(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                               D3DFMT_X8R8G8B8, D3DFMT_D32));
  EXPECT_EQ(D3D_OK, d3d()->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, true));
  EXPECT_EQ(D3DERR_NOTAVAILABLE,
            d3d()->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, false));
}

TEST_F(D3D9Test, TheCurrentDisplayModeFollowsTheDesktopUnlessScripted) {
  test::setScreenSize(800, 600);
  test::setDisplayFrequency(75);
  D3DDISPLAYMODE mode;
  ASSERT_EQ(D3D_OK, d3d()->GetAdapterDisplayMode(0, &mode));
  EXPECT_EQ(800u, mode.Width);
  EXPECT_EQ(600u, mode.Height);
  EXPECT_EQ(75u, mode.RefreshRate);
  EXPECT_EQ(D3DFMT_X8R8G8B8, mode.Format);

  test::d3d9Script().adapters[0].displayMode = {1280, 1024, 60, D3DFMT_X8R8G8B8};
  ASSERT_EQ(D3D_OK, d3d()->GetAdapterDisplayMode(0, &mode));
  EXPECT_EQ(1280u, mode.Width);
  test::setScreenSize(1920, 1080);
}

TEST_F(D3D9Test, ScriptedFailuresSkipThenFailThenStop) {
  test::D3D9Failure failure;
  failure.result = D3DERR_NOTAVAILABLE;
  failure.skip = 1;
  failure.times = 2;
  test::d3d9Script().failures["GetDeviceCaps"] = failure;
  D3DCAPS9 caps;
  std::vector<HRESULT> results;
  for (int i = 0; i < 4; ++i) results.push_back(d3d()->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps));
  EXPECT_EQ((std::vector<HRESULT>{D3D_OK, D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE, D3D_OK}),
            results);
  // The record keeps each call with its result and arguments.
  std::vector<test::D3D9Call> calls = test::d3d9Calls("GetDeviceCaps");
  ASSERT_EQ(4u, calls.size());
  EXPECT_EQ(D3DERR_NOTAVAILABLE, calls[1].result);
  EXPECT_EQ((std::vector<double>{0.0, double(D3DDEVTYPE_HAL)}), calls[1].args);
}

TEST_F(D3D9Test, CreationChecksTheBehaviourFlags) {
  struct Case {
    const char* name;
    uint32_t devCaps;
    uint32_t flags;
    HRESULT expected;
  };
  const uint32_t tnl = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  const uint32_t pure = D3DDEVCAPS_PUREDEVICE;
  const Case cases[] = {
      {"software", 0, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK},
      {"no processing kind", tnl | pure, D3DCREATE_DISABLE_DRIVER_MANAGEMENT, D3DERR_INVALIDCALL},
      {"two kinds", tnl, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING,
       D3DERR_INVALIDCALL},
      {"hardware without T&L", 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
      {"mixed with T&L", tnl, D3DCREATE_MIXED_VERTEXPROCESSING, D3D_OK},
      {"pure", tnl | pure,
       D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE |
           D3DCREATE_DISABLE_DRIVER_MANAGEMENT,
       D3D_OK},
      {"pure without the cap", tnl, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
       D3DERR_INVALIDCALL},
      {"pure with mixed", tnl | pure, D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
       D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    test::d3d9Script().adapters[0].devCaps = c.devCaps;
    HRESULT r;
    IDirect3DDevice9* device = createDevice(fullscreen(1024, 768, 60), c.flags, &r);
    EXPECT_EQ(c.expected, r) << c.name;
    EXPECT_EQ(c.expected == D3D_OK, device != nullptr) << c.name;
    if (device) {
      EXPECT_EQ(c.flags, static_cast<SoftwareDevice9*>(device)->behaviorFlags()) << c.name;
      device->Release();
    }
  }
  EXPECT_EQ(0, test::liveD3D9DeviceCount());
}

TEST_F(D3D9Test, CreationChecksThePresentParameters) {
  struct Case {
    const char* name;
    D3DPRESENT_PARAMETERS parameters;
    HRESULT expected;
  };
  std::vector<Case> cases;
  cases.push_back({"a listed full-screen mode", fullscreen(1024, 768, 75), D3D_OK});
  cases.push_back({"an unlisted size", fullscreen(1000, 700, 60), D3DERR_INVALIDCALL});
  cases.push_back({"an unlisted rate", fullscreen(1024, 768, 85), D3DERR_INVALIDCALL});
  D3DPRESENT_PARAMETERS p = fullscreen(1024, 768, 60);
  p.AutoDepthStencilFormat = D3DFMT_D15S1;
  cases.push_back({"a depth format the card lacks", p, D3DERR_INVALIDCALL});
  p = fullscreen(1024, 768, 60);
  p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
  cases.push_back({"4 samples", p, D3D_OK});
  p.MultiSampleQuality = 1;
  cases.push_back({"a quality past the levels", p, D3DERR_INVALIDCALL});
  p = fullscreen(1024, 768, 60);
  p.MultiSampleType = D3DMULTISAMPLE_8_SAMPLES;
  cases.push_back({"8 samples on a card with 2 and 4", p, D3DERR_INVALIDCALL});
  p = windowed(1024, 768);
  cases.push_back({"a window", p, D3D_OK});
  p.FullScreen_RefreshRateInHz = 60;
  cases.push_back({"a window with a refresh rate", p, D3DERR_INVALIDCALL});
  p = windowed(1024, 768);
  p.BackBufferCount = 2;
  cases.push_back({"a copying chain of two buffers", p, D3DERR_INVALIDCALL});
  p = windowed(1024, 768);
  p.PresentationInterval = D3DPRESENT_INTERVAL_TWO;
  cases.push_back({"a window waiting two refreshes", p, D3DERR_INVALIDCALL});
  p = fullscreen(1024, 768, 60);
  p.PresentationInterval = D3DPRESENT_INTERVAL_THREE;
  cases.push_back({"full screen waiting three refreshes", p, D3D_OK});
  p.PresentationInterval = D3DPRESENT_INTERVAL_THREE | D3DPRESENT_INTERVAL_ONE;
  cases.push_back({"two intervals at once", p, D3DERR_INVALIDCALL});
  for (const Case& c : cases) {
    HRESULT r;
    IDirect3DDevice9* device = createDevice(c.parameters, D3DCREATE_HARDWARE_VERTEXPROCESSING, &r);
    EXPECT_EQ(c.expected, r) << c.name;
    if (device) device->Release();
  }

  // A window without a size takes its client area.
  D3DPRESENT_PARAMETERS sized = windowed(0, 0);
  IDirect3DDevice9* device = createDevice(sized);
  ASSERT_NE(nullptr, device);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(uint32_t(client.right), static_cast<SoftwareDevice9*>(device)->backBuffer().width);
  device->Release();

  // No window at all.
  IDirect3DDevice9* none = nullptr;
  D3DPRESENT_PARAMETERS q = fullscreen(1024, 768, 60);
  EXPECT_EQ(D3DERR_INVALIDCALL, d3d()->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &q, &none));
  EXPECT_EQ(nullptr, none);
}

TEST_F(D3D9Test, TheDisplayServiceDescribesTheDesktop) {
  test::setScreenSize(1280, 1024);
  test::setDisplayFrequency(75);
  DEVMODEA mode;
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
  EXPECT_EQ(1280u, mode.dmPelsWidth);
  EXPECT_EQ(1024u, mode.dmPelsHeight);
  EXPECT_EQ(75u, mode.dmDisplayFrequency);
  // The display's modes follow from index 0 and end with the list.
  test::setDisplayModes({mode});
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, 0, &mode));
  EXPECT_EQ(1280u, mode.dmPelsWidth);
  EXPECT_EQ(32u, mode.dmBitsPerPel);
  EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 1, &mode));
  test::setDisplaySettingsFailure(true);
  EXPECT_FALSE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
  EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 0, &mode));
  test::setDisplaySettingsFailure(false);

  test::setDisplayMillimetres(400, 300);
  HDC info = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(400, GetDeviceCaps(info, HORZSIZE));
  EXPECT_EQ(300, GetDeviceCaps(info, VERTSIZE));
  EXPECT_TRUE(DeleteDC(info));
  EXPECT_EQ(nullptr, CreateICA("PRINTER", nullptr, nullptr, nullptr));
  test::resetDisplay();
  test::setScreenSize(1920, 1080);

  test::setSystemInfo(PROCESSOR_ARCHITECTURE_INTEL, 2);
  SYSTEM_INFO system;
  GetNativeSystemInfo(&system);
  EXPECT_EQ(PROCESSOR_ARCHITECTURE_INTEL, system.wProcessorArchitecture);
  EXPECT_EQ(2u, system.dwNumberOfProcessors);
  test::setSystemInfo(0, 0);
  GetNativeSystemInfo(&system);
  EXPECT_GE(system.dwNumberOfProcessors, 1u);
}
