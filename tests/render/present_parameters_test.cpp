// Present parameters from the current profile on scripted adapters, the
// gamma ramp, the sampler filter table and address modes, and the
// screen-mode line.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/render/video_fixture.h"

using namespace platform;

namespace {

// Checks the presentation setup a video system derives from its profile and from a scripted
// Direct3D 9 adapter. Most tests follow one path: reset and script the adapter or display, let the
// fixture's makeVideo build the system, edit its profile, call setupPresent, then read the
// device's public fields and the captured log. Adapter changes come before makeVideo, while
// profile changes come after it, since the profile belongs to the system it builds. The gamma
// curve and the second screen-mode line skip setupPresent and call their device methods directly.
const uint32_t kAllFilters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                             D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT |
                             D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                             D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;

}  // namespace

// Each row pairs a profile with an adapter and names the one log line that tells which sizing path
// ran. In the first four rows the profile's own resolution differs from the expected size, so a
// back buffer taken straight from resWidth and resHeight would fail there.
TEST_F(VideoTest, PresentParametersFollowTheProfileOnScriptedAdapters) {
  struct Case {
    const char* name;
    int desktopWidth, desktopHeight;
    // Goes into the settings as yes or no rather than into the profile. It matters in full screen:
    // on a 1280x1024 desktop, yes gives 1280x1024 and no gives 1024x768. A window gets 1024x768
    // even with yes, unless the desktop is smaller.
    bool useDesktop;
    // windowMode is 0 for full screen and 1 for a window. aa is an index into the sample types the
    // card supports, with no multisampling at 0. vSync 0 is immediate, 2 waits one refresh, 3 asks
    // for two and 4 for three.
    int windowMode, resWidth, resHeight, aa, vSync;
    // The adapter.
    std::vector<D3DFORMAT> depthFormats;
    // A sample type with its number of quality levels. Valid qualities run from 0 to one less than
    // that number, so 4 levels give an expected quality of 3, and 1 level gives 0.
    std::vector<std::pair<D3DMULTISAMPLE_TYPE, uint32_t>> samples;
    uint32_t intervals;
    // Expected.
    uint32_t width, height;
    // D24S8 if the adapter lists it, otherwise D15S1. D24X8 is passed over even when listed; it
    // has no stencil bits, while D15S1 keeps one.
    D3DFORMAT depth;
    D3DMULTISAMPLE_TYPE sample;
    uint32_t quality;
    uint32_t interval;
    const char* logLine;
  };
  const std::vector<D3DFORMAT> withD24S8 = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
  const std::vector<std::pair<D3DMULTISAMPLE_TYPE, uint32_t>> none = {};
  const uint32_t all = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE |
                       D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_THREE |
                       D3DPRESENT_INTERVAL_FOUR;
  // For aa, index 0 is no multisampling and the card's types follow. With 2 and 4 samples listed,
  // aa 1 gives 2 samples; with only 2 samples listed, aa 3 is past the end and is held at the last
  // entry, again 2 samples. A window drops multisampling whatever the card offers. An interval
  // that the card lacks, or that a window cannot use, falls back to one refresh.
  const Case cases[] = {
      {"full screen takes the desktop", 1280, 1024, true, 0, 800, 600, 0, 2, withD24S8, none, all,
       1280, 1024, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, D3DPRESENT_INTERVAL_ONE,
       "Import desktop resolution 1280x1024"},
      {"full screen without the desktop", 1280, 1024, false, 0, 800, 600, 0, 2, withD24S8, none,
       all, 1024, 768, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, D3DPRESENT_INTERVAL_ONE,
       "Setup present for 1024x768"},
      {"a window takes the virtual size", 1280, 1024, true, 1, 800, 600, 3, 2, withD24S8, none,
       all, 1024, 768, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, D3DPRESENT_INTERVAL_ONE,
       "Setup present for 1024x768"},
      {"a window on a small desktop", 800, 600, true, 1, 1280, 1024, 0, 2, withD24S8, none, all,
       800, 600, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, D3DPRESENT_INTERVAL_ONE,
       "FIX FOR SMALL SCREEN: game 1024x768 --> to DESKTOP RESOLUTION 800x600"},
      {"no D24S8 gives D15S1", 1024, 768, true, 0, 1024, 768, 0, 2, {D3DFMT_D16, D3DFMT_D24X8},
       none, all, 1024, 768, D3DFMT_D15S1, D3DMULTISAMPLE_NONE, 0, D3DPRESENT_INTERVAL_ONE,
       "Setup present for 1024x768"},
      {"8x on a card with two types", 1024, 768, true, 0, 1024, 768, 3, 2, withD24S8,
       {{D3DMULTISAMPLE_2_SAMPLES, 4}}, all, 1024, 768, D3DFMT_D24S8, D3DMULTISAMPLE_2_SAMPLES, 3,
       D3DPRESENT_INTERVAL_ONE, "Setup present for 1024x768"},
      {"2x picks the second listed type", 1024, 768, true, 0, 1024, 768, 1, 2, withD24S8,
       {{D3DMULTISAMPLE_2_SAMPLES, 1}, {D3DMULTISAMPLE_4_SAMPLES, 2}}, all, 1024, 768,
       D3DFMT_D24S8, D3DMULTISAMPLE_2_SAMPLES, 0, D3DPRESENT_INTERVAL_ONE,
       "Setup present for 1024x768"},
      {"no multisampling in a window", 1024, 768, true, 1, 1024, 768, 3, 2, withD24S8,
       {{D3DMULTISAMPLE_4_SAMPLES, 2}}, all, 1024, 768, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
       D3DPRESENT_INTERVAL_ONE, "Setup present for 1024x768"},
      {"three falls back to one", 1024, 768, true, 0, 1024, 768, 0, 4, withD24S8, none,
       D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE, 1024, 768, D3DFMT_D24S8,
       D3DMULTISAMPLE_NONE, 0, D3DPRESENT_INTERVAL_ONE, "Setup present for 1024x768"},
      {"three on a card that has it", 1024, 768, true, 0, 1024, 768, 0, 4, withD24S8, none, all,
       1024, 768, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, D3DPRESENT_INTERVAL_THREE,
       "Setup present for 1024x768"},
      {"none is immediate", 1024, 768, true, 0, 1024, 768, 0, 0, withD24S8, none, all, 1024, 768,
       D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, D3DPRESENT_INTERVAL_IMMEDIATE,
       "Setup present for 1024x768"},
      {"a window cannot wait two refreshes", 1024, 768, true, 1, 1024, 768, 0, 3, withD24S8, none,
       all, 1024, 768, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, D3DPRESENT_INTERVAL_ONE,
       "Setup present for 1024x768"},
  };
  for (const Case& c : cases) {
    platform::test::resetD3D9();
    platform::test::setScreenSize(c.desktopWidth, c.desktopHeight);
    // Taken after the reset and again for each row, so the script is written to the adapter this
    // row's video system will see.
    test::D3D9Adapter& a = test::d3d9Script().adapters[0];
    a.depthStencilFormats = c.depthFormats;
    a.multiSamples = c.samples;
    a.presentationIntervals = c.intervals;
    // Written before makeVideo, unlike the profile fields below, which can only be set once the
    // video system exists.
    setKey("game", "useDesktopResolution", c.useDesktop ? "yes" : "no");
    makeVideo();
    VideoSettings& p = video->profile();
    p.windowMode = c.windowMode;
    p.resWidth = c.resWidth;
    p.resHeight = c.resHeight;
    p.aa = c.aa;
    p.vSync = c.vSync;
    // Drops what makeVideo logged, so the expected line must come from this setupPresent call.
    log.clear();
    ASSERT_TRUE(video->device.setupPresent()) << c.name;
    const D3DPRESENT_PARAMETERS& pp = video->device.presentParameters;
    EXPECT_EQ(c.width, pp.BackBufferWidth) << c.name;
    EXPECT_EQ(c.height, pp.BackBufferHeight) << c.name;
    EXPECT_EQ(c.depth, pp.AutoDepthStencilFormat) << c.name;
    EXPECT_EQ(1, pp.EnableAutoDepthStencil) << c.name;
    EXPECT_EQ(c.sample, pp.MultiSampleType) << c.name;
    EXPECT_EQ(c.quality, pp.MultiSampleQuality) << c.name;
    EXPECT_EQ(c.interval, pp.PresentationInterval) << c.name;
    EXPECT_EQ(c.windowMode, pp.Windowed) << c.name;
    // The copy swap effect permits a single back buffer in Direct3D 9, so the effect and the count
    // checked next have to change together.
    EXPECT_EQ(c.windowMode ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_DISCARD, pp.SwapEffect) << c.name;
    EXPECT_EQ(c.windowMode ? 1u : 2u, pp.BackBufferCount) << c.name;
    // Direct3D 9 requires a refresh rate of 0 for a windowed swap chain. The full-screen rows
    // expect 60 because none of them changes the display frequency or the profile's.
    EXPECT_EQ(c.windowMode ? 0u : 60u, pp.FullScreen_RefreshRateInHz) << c.name;
    EXPECT_EQ(nullptr, pp.hDeviceWindow) << c.name;
    EXPECT_EQ(D3DFMT_X8R8G8B8, pp.BackBufferFormat) << c.name;
    EXPECT_TRUE(log.has(c.logLine)) << c.name;
  }
}

// The chosen rate is the highest mode that does not exceed the aim. The aim is the desktop's rate
// when frequency is 0, or the user's entry otherwise: 5 aims at 75, and 6 aims at 85 but settles
// for 75.
TEST_F(VideoTest, TheRefreshRateAimsAtTheDesktopOrTheUsersChoice) {
  struct Case {
    const char* name;
    int desktopHz;
    int frequency;
    uint32_t expected;
    // Whether the log reports a user aim. The 100 Hz desktop expects it too although frequency is
    // 0, because a desktop above 85 leaves the desktop path and ends at 60.
    bool userAim;
  };
  const Case cases[] = {
      {"the desktop's 60", 60, 0, 60, false},
      {"the desktop's 75", 75, 0, 75, false},
      {"a desktop above 85 gives AUTO", 100, 0, 60, true},
      {"the user's 75", 60, 5, 75, true},
      {"the user's 85 finds 75", 60, 6, 75, true},
  };
  for (const Case& c : cases) {
    platform::test::setDisplayFrequency(uint32_t(c.desktopHz));
    makeVideo();
    video->profile().frequency = c.frequency;
    log.clear();
    ASSERT_TRUE(video->device.setupPresent()) << c.name;
    EXPECT_EQ(c.expected, video->device.presentParameters.FullScreen_RefreshRateInHz) << c.name;
    EXPECT_EQ(c.userAim, log.contains("Use user frequency aim")) << c.name;
  }
  // No mode at or below the aim: nothing to present with.
  video->profile().frequency = 1;  // 50 Hz
  // Reuses the video system of the last row. The failure shows up as a false return as well as a
  // log line, so callers can stop before creating a device.
  EXPECT_FALSE(video->device.setupPresent());
  EXPECT_TRUE(log.has("Valid resolution NOT found"));
}

TEST_F(VideoTest, DepthOfFieldAsksForAnAlphaBackBufferAndDetailsChooseTheProcessing) {
  makeVideo();
  VideoSettings& p = video->profile();
  p.ppDepth = 1;
  ASSERT_TRUE(video->device.setupPresent());
  EXPECT_EQ(D3DFMT_A8R8G8B8, video->device.presentParameters.BackBufferFormat);
  EXPECT_EQ(4, video->device.vertexProcessing);
  // ppDepth stays 1 here, so the return to a back buffer without alpha shows that details 0
  // switches depth of field off by itself.
  p.details = 0;
  ASSERT_TRUE(video->device.setupPresent());
  EXPECT_EQ(D3DFMT_X8R8G8B8, video->device.presentParameters.BackBufferFormat);
  EXPECT_EQ(5, video->device.vertexProcessing);

  platform::test::resetD3D9();
  // Assigned, not or-ed in, so this is the adapter's only device capability. The processing value
  // drops from 4 to 2, and details 0 again raises it by one, from 2 to 3.
  test::d3d9Script().adapters[0].devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  makeVideo();
  ASSERT_TRUE(video->device.setupPresent());
  EXPECT_EQ(2, video->device.vertexProcessing);
  // Goes through video again because p was taken from the profile before the second makeVideo.
  video->profile().details = 0;
  ASSERT_TRUE(video->device.setupPresent());
  EXPECT_EQ(3, video->device.vertexProcessing);
}

// Values are truncated, not rounded: at gamma 0.25 the exponent is 0.5 and entry 1 is 65535 x
// sqrt(1 / 255) = 4103.96, stored as 4103. The lower bound of 0.1 keeps the exponent positive; at
// 0 or below, entry 0 could not stay 0.
TEST_F(VideoTest, TheGammaRampIsAPowerCurve) {
  makeVideo();
  struct Case {
    float gamma;
    uint16_t at1, at64, at128, at254;
  };
  // 65535 x (i / 255)^e with e = 1 - 2 gamma, at least 0.1.
  const Case cases[] = {
      {0.0f, 257, 16448, 32896, 65278},   // 257 i
      {-0.5f, 1, 4128, 16512, 65022},     // 257 i^2 / 255
      {0.25f, 4103, 32831, 46431, 65406}, // a square root
      {0.5f, 37654, 57073, 61170, 65509}, // e = 0 is held at 0.1
      {1.0f, 37654, 57073, 61170, 65509},
  };
  for (const Case& c : cases) {
    video->device.buildGammaRamp(c.gamma);
    const D3DGAMMARAMP& r = video->device.gammaRamp;
    // The ends are fixed at 0 and 65535 for any positive exponent. The points between are read
    // from different channels, so a channel left unfilled is noticed.
    EXPECT_EQ(0, r.red[0]) << c.gamma;
    EXPECT_EQ(c.at1, r.red[1]) << c.gamma;
    EXPECT_EQ(c.at64, r.green[64]) << c.gamma;
    EXPECT_EQ(c.at128, r.blue[128]) << c.gamma;
    EXPECT_EQ(c.at254, r.red[254]) << c.gamma;
    EXPECT_EQ(65535, r.red[255]) << c.gamma;
  }
  // A gamma that is not a number must end at the 0.1 bound as well, giving the same first entry as
  // gamma 0.5, and not spread through the ramp.
  video->device.buildGammaRamp(std::nanf(""));
  EXPECT_EQ(37654, video->device.gammaRamp.red[1]);
}

// Filter numbers are the D3DTEXF values: 0 none, 1 point, 2 linear, 3 anisotropic. A filter the
// card lacks steps down to the next simpler one, so 3 becomes 2 without anisotropy, 1 with points
// only and 0 with no caps at all.
TEST_F(VideoTest, TheSamplerTableFollowsTheFilteringAndTheCaps) {
  struct Triple {
    uint32_t mip, minification, magnification;
  };
  struct Case {
    const char* name;
    uint32_t filterCaps;
    int texture;
    // Follows the texture setting alone: 0 gives 1, 1 gives 8 and 2 gives 16. It stays 16 even in
    // rows whose caps have no anisotropic filter.
    uint32_t maxAnisotropy;
    // Each entry holds two triples. They differ only at texture 0, where the first stays linear
    // and the second is anisotropic.
    Triple plain[2];     // entries 0..5, 7, 8, 11..13
    Triple entry14[2];   // the back buffer fits on the screen
    Triple entry15[2];
    Triple entry16[2];
    Triple entry17[2];
  };
  const Case cases[] = {
      {"min filtering", kAllFilters, 0, 1,
       {{2, 2, 2}, {2, 3, 3}}, {{1, 2, 2}, {1, 3, 3}}, {{0, 1, 2}, {0, 1, 3}},
       {{0, 2, 2}, {0, 3, 3}}, {{0, 1, 1}, {0, 1, 1}}},
      {"normal filtering", kAllFilters, 1, 8,
       {{2, 3, 3}, {2, 3, 3}}, {{1, 3, 3}, {1, 3, 3}}, {{0, 1, 3}, {0, 1, 3}},
       {{0, 3, 3}, {0, 3, 3}}, {{0, 1, 1}, {0, 1, 1}}},
      {"max filtering", kAllFilters, 2, 16,
       {{2, 3, 3}, {2, 3, 3}}, {{1, 3, 3}, {1, 3, 3}}, {{0, 1, 3}, {0, 1, 3}},
       {{0, 3, 3}, {0, 3, 3}}, {{0, 1, 1}, {0, 1, 1}}},
      {"no anisotropy", kAllFilters & ~(D3DPTFILTERCAPS_MINFANISOTROPIC |
                                        D3DPTFILTERCAPS_MAGFANISOTROPIC),
       2, 16, {{2, 2, 2}, {2, 2, 2}}, {{1, 2, 2}, {1, 2, 2}}, {{0, 1, 2}, {0, 1, 2}},
       {{0, 2, 2}, {0, 2, 2}}, {{0, 1, 1}, {0, 1, 1}}},
      {"points only", D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT |
                          D3DPTFILTERCAPS_MIPFPOINT,
       2, 16, {{1, 1, 1}, {1, 1, 1}}, {{1, 1, 1}, {1, 1, 1}}, {{0, 1, 1}, {0, 1, 1}},
       {{0, 1, 1}, {0, 1, 1}}, {{0, 1, 1}, {0, 1, 1}}},
      {"nothing", 0, 2, 16, {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}},
       {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}},
  };
  // SamplerFilters keeps one array per filter kind, indexed by triple, while the table lists whole
  // triples; this matches the two layouts.
  auto expectEntry = [](const SamplerFilters& e, const Triple* t, const std::string& what) {
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(t[i].mip, e.mip[i]) << what << " triple " << i;
      EXPECT_EQ(t[i].minification, e.minification[i]) << what << " triple " << i;
      EXPECT_EQ(t[i].magnification, e.magnification[i]) << what << " triple " << i;
    }
  };
  for (const Case& c : cases) {
    platform::test::resetD3D9();
    test::d3d9Script().adapters[0].textureFilterCaps = c.filterCaps;
    makeVideo();
    video->profile().texture = c.texture;
    ASSERT_TRUE(video->device.setupPresent()) << c.name;
    const RenderDevice& d = video->device;
    EXPECT_EQ(16u, d.capsMaxAnisotropy) << c.name;
    EXPECT_EQ(c.maxAnisotropy, d.maxAnisotropy) << c.name;
    for (int e : {0, 1, 2, 3, 4, 5, 7, 8, 11, 12, 13}) {
      expectEntry(d.samplerFilters[e], c.plain, std::string(c.name) + " entry " + std::to_string(e));
    }
    expectEntry(d.samplerFilters[14], c.entry14, std::string(c.name) + " entry 14");
    expectEntry(d.samplerFilters[15], c.entry15, std::string(c.name) + " entry 15");
    expectEntry(d.samplerFilters[16], c.entry16, std::string(c.name) + " entry 16");
    expectEntry(d.samplerFilters[17], c.entry17, std::string(c.name) + " entry 17");
    // These entries are linear in every row, including the one with no filter caps, so they do not
    // take part in the step-down. Only one field of each triple is sampled.
    for (int e : {6, 9, 10}) {
      EXPECT_EQ(uint32_t(D3DTEXF_LINEAR), d.samplerFilters[e].minification[0]) << c.name;
      EXPECT_EQ(uint32_t(D3DTEXF_LINEAR), d.samplerFilters[e].mip[1]) << c.name;
    }
  }
}

// Entry 14 depends on whether the back buffer fits the measured screen. Here 1024 exceeds 800 in
// width alone, and that is enough to turn it to point filtering; with the same texture setting and
// a fitting screen it would be anisotropic.
TEST_F(VideoTest, ABackBufferLargerThanTheScreenUsesPointSprites) {
  platform::test::setScreenSize(1024, 768);
  makeVideo();
  // The screen the video system measured is smaller than the back buffer.
  video->screenWidth = 800.0f;
  video->profile().texture = 2;
  log.clear();
  ASSERT_TRUE(video->device.setupPresent());
  EXPECT_TRUE(log.has("Use point sprite filter for best image quality"));
  const SamplerFilters& e = video->device.samplerFilters[14];
  EXPECT_EQ(1u, e.mip[0]);
  EXPECT_EQ(1u, e.minification[0]);
  EXPECT_EQ(1u, e.magnification[1]);
}

// Mirror falls back to wrap, border to clamp, and clamp to wrap. The steps chain: on a card with
// wrap only, border goes through clamp and ends as wrap.
TEST_F(VideoTest, AddressModesFallBackWhenTheCardLacksThem) {
  struct Case {
    uint32_t caps;
    uint32_t clamp, wrap, mirror, border;
  };
  const Case cases[] = {
      {D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_MIRROR |
           D3DPTADDRESSCAPS_BORDER,
       D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_BORDER},
      {D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP, D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP,
       D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP},
      {D3DPTADDRESSCAPS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP,
       D3DTADDRESS_WRAP},
  };
  for (const Case& c : cases) {
    platform::test::resetD3D9();
    test::d3d9Script().adapters[0].textureAddressCaps = c.caps;
    makeVideo();
    ASSERT_TRUE(video->device.setupPresent());
    // Indexed in the order clamp, wrap, mirror, border, which is not the numeric order of the
    // D3DTADDRESS values stored in it.
    const uint32_t* m = video->device.addressModes;
    EXPECT_EQ(c.clamp, m[0]) << c.caps;
    EXPECT_EQ(c.wrap, m[1]) << c.caps;
    EXPECT_EQ(c.mirror, m[2]) << c.caps;
    EXPECT_EQ(c.border, m[3]) << c.caps;
  }
}

TEST_F(VideoTest, TheScreenLineNamesTheMode) {
  makeVideo();
  ASSERT_TRUE(video->device.setupPresent());
  // The first two brackets are the numeric back buffer and depth formats, X8R8G8B8 and D24S8,
  // followed by the back buffer count, the interval's name, and the sample type with its quality.
  EXPECT_TRUE(log.has("Screen [22][75](2) [one] (AA [0][0]) 1024x768, 60 Hz, 32bit"));
  EXPECT_FLOAT_EQ(1024.0f, video->device.backBufferWidth);
  EXPECT_FLOAT_EQ(510.0f, video->device.displayWidthMm);
  EXPECT_FLOAT_EQ(287.0f, video->device.displayHeightMm);

  D3DPRESENT_PARAMETERS& p = video->device.presentParameters;
  // The bit count in the line follows the depth format: the back buffer stays at 22, yet 32bit
  // becomes 16bit once the depth is D16.
  p.AutoDepthStencilFormat = D3DFMT_D16;
  p.Windowed = 1;
  p.BackBufferCount = 1;
  // Matches none of the named Direct3D intervals, so the line must print the invalid label.
  p.PresentationInterval = 0x40;
  p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
  p.MultiSampleQuality = 1;
  p.FullScreen_RefreshRateInHz = 0;
  // Called directly, since setupPresent would derive the parameters again and lose the edits
  // above.
  video->device.logScreenMode();
  EXPECT_TRUE(log.has("Screen [22][80](1) [invalid] (AA [4][1]) 1024x768, 0 Hz, 16bit, Window mode"));

  // A screen that reports no physical width is taken as 3 mm wide.
  platform::test::setDisplayMillimetres(0, 0);
  // The physical size is read again on each setup, not only when the video system is made. Only
  // the width gets a substitute; the height stays 0.
  ASSERT_TRUE(video->device.setupPresent());
  EXPECT_FLOAT_EQ(3.0f, video->device.displayWidthMm);
  EXPECT_FLOAT_EQ(0.0f, video->device.displayHeightMm);
}
