// Adapters: the card classes by description, the full and plain builds of
// the device combinations, the adapter choice with its fixed-function
// fall-back, the mode list, a missing Direct3D and the error texts.
#include <string>
#include <vector>

#include "render/adapter_enumerator.h"
#include "render/d3d_errors.h"
#include "tests/render/video_fixture.h"

using namespace platform;

TEST(GpuClass, TheModelNumberAndTheVendorGiveTheClass) {
  struct Case {
    const char* description;
    int expected;
  };
  const Case cases[] = {
      {"NVIDIA GeForce 6600", 2},
      {"NVIDIA GeForce FX 5200", 1},
      {"NVIDIA GeForce 6200", 1},
      {"NVIDIA GeForce 6201", 2},
      {"NVIDIA GeForce4 MX 4000", 0},  // the "4" of GeForce4 is a short run
      {"ATI RADEON 9800 PRO", 1},
      {"ATI RADEON 9801", 2},
      {"ATI RADEON 9000", 1},
      {"ATI Radeon 8500", 0},
      {"ATI Radeon X800", 2},  // three digits: no model number
      {"Matrox Parhelia 1234", 0},
      {"Card 12345", 2},               // five digits
      {"Card 0000", 2},                // a number of 0
      {"Card 12 3456 7890", 0},        // the first long run counts
      {"Card 3456", 0},
      {"Software Rasteriser Display Adapter", 2},
      {"Radeon 9600 by ati", 1},       // the vendor word anywhere
      {"Creative nvidia 6600", 0},     // "ati" in "Creative" is tested first
      {"", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, gpuClassFromName(c.description)) << c.description;
  }
  EXPECT_EQ(2, gpuClassFromName(nullptr));
}

TEST(FormatBits, ThePublishedFormatsCountTheirChannels) {
  EXPECT_EQ(8, colorChannelBits(D3DFMT_X8R8G8B8));
  EXPECT_EQ(5, colorChannelBits(D3DFMT_R5G6B5));
  EXPECT_EQ(10, colorChannelBits(D3DFMT_A2R10G10B10));
  EXPECT_EQ(0, colorChannelBits(D3DFMT_D16));
  EXPECT_EQ(8, alphaChannelBits(D3DFMT_A8R8G8B8));
  EXPECT_EQ(0, alphaChannelBits(D3DFMT_X8R8G8B8));
  EXPECT_EQ(1, alphaChannelBits(D3DFMT_A1R5G5B5));
  EXPECT_EQ(15, depthBits(D3DFMT_D15S1));
  EXPECT_EQ(24, depthBits(D3DFMT_D24X4S4));
  EXPECT_EQ(4, stencilBits(D3DFMT_D24X4S4));
  EXPECT_EQ(0, stencilBits(D3DFMT_D32));
}

TEST(D3DErrors, EveryListedCodeHasItsSentence) {
  struct Case {
    HRESULT code;
    const char* text;
  };
  const Case cases[] = {
      {E_FAIL, "An undetermined error occurred inside the Direct3D subsystem"},
      {E_OUTOFMEMORY, "Direct3D could not allocate sufficient memory to complete the call."},
      {E_INVALIDARG, "An invalid parameter was passed to the returning function"},
      {D3DERR_OUTOFVIDEOMEMORY,
       "Microsoft\xAE Direct3D\xAE does not have enough display memory to perform the operation"},
      {D3DERR_WRONGTEXTUREFORMAT, "The pixel format of the texture surface is not valid"},
      {D3DERR_CONFLICTINGRENDERSTATE, "The currently set render states cannot be used together."},
      {D3DERR_DRIVERINTERNALERROR,
       "Internal driver error. Applications should generally shut down when receiving this error. "
       "For more information, see Driver Internal Errors"},
      {D3DERR_DEVICELOST,
       "The device has been lost but cannot be reset at this time. Therefore, rendering is not "
       "possible"},
      {D3DERR_DEVICENOTRESET, "The device has been lost but can be reset at this time"},
      {D3DERR_NOTAVAILABLE, "This device does not support the queried technique"},
      {D3DERR_INVALIDDEVICE, "The requested device type is not valid"},
      {D3DERR_INVALIDCALL,
       "The method call is invalid. For example, a method's parameter may have an invalid value"},
      {D3D_OK, "Unknown Error"},
      {makeD3DResult(9999), "Unknown Error"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.text, d3dErrorText(c.code));
  EXPECT_EQ(uint32_t(0x88760868u), uint32_t(D3DERR_DEVICELOST));
  EXPECT_EQ(uint32_t(0x8876086Cu), uint32_t(D3DERR_INVALIDCALL));
}

TEST_F(VideoTest, TheFullBuildChecksEachCombinationAndThePlainBuildDoesNot) {
  test::D3D9Adapter& a = test::d3d9Script().adapters[0];
  a.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {320, 200, 60, D3DFMT_X8R8G8B8}};
  a.backBufferFormats = {D3DFMT_X8R8G8B8};
  a.presentationIntervals = D3DPRESENT_INTERVAL_ONE;
  a.devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  makeVideo();
  const AdapterEnumerator& e = *video->device.enumerator;
  ASSERT_EQ(1u, e.adapters.size());
  const AdapterInfo& info = e.adapters[0];
  ASSERT_EQ(1u, info.modes.size());  // 320 x 200 is below the minimum
  EXPECT_EQ(800u, info.modes[0].Width);

  // HAL: checked; only X8R8G8B8 passes CheckDeviceType, full screen then window.
  const DeviceInfo& hal = info.devices[0];
  ASSERT_EQ(2u, hal.combos.size());
  EXPECT_FALSE(hal.combos[0].windowed);
  EXPECT_TRUE(hal.combos[1].windowed);
  EXPECT_EQ(D3DFMT_X8R8G8B8, hal.combos[0].backBufferFormat);
  EXPECT_EQ((std::vector<D3DFORMAT>{D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8}),
            hal.combos[0].depthStencilFormats);
  ASSERT_EQ(3u, hal.combos[0].multiSamples.size());
  EXPECT_EQ(D3DMULTISAMPLE_NONE, hal.combos[0].multiSamples[0].first);
  EXPECT_EQ(D3DMULTISAMPLE_4_SAMPLES, hal.combos[0].multiSamples[2].first);
  EXPECT_TRUE(hal.combos[0].conflicts.empty());
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), hal.combos[0].vertexProcessing);
  EXPECT_EQ((std::vector<uint32_t>{D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE}),
            hal.combos[0].presentIntervals);

  // REF: its caps are not available, so it is listed unchecked.
  const DeviceInfo& ref = info.devices[1];
  EXPECT_EQ(0, ref.adapterOrdinal);
  ASSERT_EQ(4u, ref.combos.size());  // both formats, both modes of window
  EXPECT_EQ((std::vector<D3DFORMAT>{D3DFMT_D16}), ref.combos[0].depthStencilFormats);
  ASSERT_EQ(1u, ref.combos[0].multiSamples.size());
  EXPECT_TRUE(ref.combos[0].vertexProcessing.empty());
  for (const test::D3D9Call& call : test::d3d9Calls("CheckDeviceType")) {
    EXPECT_NE(double(D3DDEVTYPE_REF), call.args[1]);
  }
  // SW: an invalid call marks it unusable.
  EXPECT_EQ(-1, info.devices[2].adapterOrdinal);
  EXPECT_TRUE(info.devices[2].combos.empty());
  EXPECT_TRUE(log.has("Can't get device(0,2) [REF] caps: This device does not support the "
                      "queried technique"));
  EXPECT_TRUE(log.has("Can't get device(0,3) [SW] caps: The method call is invalid. For "
                      "example, a method's parameter may have an invalid value"));
}

TEST_F(VideoTest, PresentIntervalsAndVertexProcessingFollowTheCaps) {
  makeVideo();
  const DeviceInfo& hal = video->device.enumerator->adapters[0].devices[0];
  const DeviceCombo* full = nullptr;
  const DeviceCombo* window = nullptr;
  for (const DeviceCombo& c : hal.combos) (c.windowed ? window : full) = &c;
  ASSERT_TRUE(full && window);
  EXPECT_EQ((std::vector<uint32_t>{D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                   D3DPRESENT_INTERVAL_ONE, D3DPRESENT_INTERVAL_TWO,
                                   D3DPRESENT_INTERVAL_THREE, D3DPRESENT_INTERVAL_FOUR}),
            full->presentIntervals);
  EXPECT_EQ((std::vector<uint32_t>{D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                   D3DPRESENT_INTERVAL_ONE}),
            window->presentIntervals);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), full->vertexProcessing);
}

TEST_F(VideoTest, NoUsableModeFailsTheEnumeration) {
  test::d3d9Script().adapters[0].modes = {{512, 384, 60, D3DFMT_X8R8G8B8}};
  makeVideo(false);
  EXPECT_FALSE(video->detectDesktop());
  EXPECT_TRUE(log.has("Can't find valid video adapters for game render"));
  EXPECT_TRUE(log.has("Can't enumerate video adapter modes"));
}

TEST_F(VideoTest, AShaderDeviceIsConnectedAndTheCardClassSetsLowEnd) {
  test::d3d9Script().adapters[0].description = "NVIDIA GeForce FX 5200";
  makeVideo();
  EXPECT_FALSE(video->device.fixedFunction);
  EXPECT_TRUE(video->device.lowEnd);
  EXPECT_EQ(uint32_t(D3DDEVTYPE_HAL), video->device.deviceType);
  const std::vector<std::string> expected = {
      "Find video adapter...", "Detected vs2.0 and ps2.0",
      "Found Video accelerator: [NVIDIA GeForce FX 5200]",
      "DirectX render device connected to [0:HAL]"};
  size_t at = 0;
  for (const std::string& text : log.texts()) {
    if (at < expected.size() && text == expected[at]) ++at;
  }
  EXPECT_EQ(expected.size(), at);
}

TEST_F(VideoTest, WithoutShaders2TheFixedPipelineIsConnected) {
  test::D3D9Adapter& a = test::d3d9Script().adapters[0];
  a.vertexShaderVersion = D3DVS_VERSION(1, 1);
  a.pixelShaderVersion = D3DPS_VERSION(1, 4);
  makeVideo(false);
  VideoSettings& p = video->profile();
  p.details = 2;
  p.water = 2;
  p.waterReflection = 1;
  p.shadows = 2;
  p.nmap = 2;
  ASSERT_TRUE(video->detectDesktop());
  EXPECT_TRUE(video->device.fixedFunction);
  EXPECT_TRUE(video->device.isFixedFunction());
  EXPECT_EQ(0, p.details);
  EXPECT_EQ(0, p.water);
  EXPECT_EQ(0, p.waterReflection);
  EXPECT_EQ(0, p.shadows);
  EXPECT_EQ(2, p.nmap);
  const std::vector<std::string> expected = {
      "Find video adapter...", "Try connect to fixed pipeline",
      "Found Video accelerator: [" + test::d3d9Script().adapters[0].description + "]",
      "DirectX render device connected to FIXED PIPELINE adapter [0:HAL]"};
  size_t at = 0;
  for (const std::string& text : log.texts()) {
    if (at < expected.size() && text == expected[at]) ++at;
  }
  EXPECT_EQ(expected.size(), at);
  EXPECT_FALSE(log.contains("Detected vs"));
}

TEST_F(VideoTest, MinimumDetailsChooseTheFixedPipelineOnAShaderCard) {
  makeVideo(false);
  video->profile().details = 0;
  ASSERT_TRUE(video->detectDesktop());
  EXPECT_TRUE(video->device.fixedFunction);
  EXPECT_TRUE(log.has("Try connect to fixed pipeline"));
}

TEST_F(VideoTest, TheProfilesAdapterIsTheOneConnected) {
  test::D3D9Adapter second;
  second.description = "Second Display";
  second.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}};
  test::d3d9Script().adapters.push_back(second);
  makeVideo(false);
  video->profile().adapter = 1;
  ASSERT_TRUE(video->detectDesktop());
  EXPECT_EQ(1u, video->device.adapterOrdinal);
  EXPECT_TRUE(log.has("DirectX render device connected to [1:HAL]"));

  video->profile().adapter = 7;
  EXPECT_FALSE(video->detectDesktop());
  EXPECT_TRUE(log.has("All devices failed"));
}

TEST_F(VideoTest, TheModeListIsSortedWithoutMovingWiderButLowerSizes) {
  test::D3D9Adapter& a = test::d3d9Script().adapters[0];
  a.modes = {{1280, 720, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8},
             {800, 600, 60, D3DFMT_X8R8G8B8},  {640, 480, 60, D3DFMT_X8R8G8B8},
             {1280, 1024, 60, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_X8R8G8B8}};
  test::D3D9Adapter second;
  second.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}};
  test::d3d9Script().adapters.push_back(second);
  makeVideo();
  std::vector<std::string> labels;
  for (const ModeListEntry& m : video->device.modes) labels.push_back(m.label);
  EXPECT_EQ((std::vector<std::string>{"640x480", "800x600", "1280x720", "1024x768", "1280x1024",
                                      "2) 800x600"}),
            labels);
  EXPECT_EQ(1, video->device.modes.back().adapterOrdinal);
  EXPECT_EQ(3, video->device.findMode(1024, 768));
  EXPECT_EQ(-1, video->device.findMode(1000, 700));
}

TEST_F(VideoTest, AMissingEntryIsReportedAndAMissingLibraryIsNot) {
  test::removeD3D9Entry();
  makeVideo(false);
  EXPECT_EQ(nullptr, video->direct3D);
  EXPECT_EQ(DEVICE_CRITICAL, video->state);
  EXPECT_TRUE(log.has("DirectX9 not present on this PC"));
  EXPECT_FALSE(video->detectDesktop());
  EXPECT_TRUE(log.has("Can't initialize DirectX9"));
  EXPECT_TRUE(log.has("Can't enumerate video adapter modes"));

  log.clear();
  test::removeD3D9Library();
  makeVideo(false);
  EXPECT_EQ(nullptr, video->direct3D);
  EXPECT_EQ(DEVICE_CRITICAL, video->state);
  EXPECT_FALSE(log.contains("DirectX9"));
}

TEST_F(VideoTest, TheDesktopIsDetectedFromTheDisplaySettings) {
  platform::test::setScreenSize(1280, 1024);
  platform::test::setDisplayFrequency(75);
  makeVideo();
  EXPECT_EQ(1280, video->desktopWidth);
  EXPECT_EQ(1024, video->desktopHeight);
  EXPECT_EQ(75, video->desktopFrequency);
  EXPECT_FLOAT_EQ(1280.0f, video->screenWidth);
  EXPECT_TRUE(log.has("Detected desktop frequency 75Hz"));
  EXPECT_TRUE(log.has("Detected desktop physics size 1280 x 1024"));

  platform::test::setDisplaySettingsFailure(true);
  makeVideo();
  EXPECT_EQ(0, video->desktopWidth);
  EXPECT_TRUE(log.has("Can't get current desktop settings"));
}
