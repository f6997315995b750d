// The one check of present parameters, case by case: what it refuses, and
// what it fills in, worked out from the adapter and window it is given.
#include "platform/d3d9/present_parameters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

// An adapter with three 32-bit modes (one size at two rates), a 16-bit
// mode, two- and four-sample multisampling and three intervals, and a
// window of 320 x 200.
PresentTarget makeTarget() {
  PresentTarget t;
  t.displayMode = {1280, 1024, 60, D3DFMT_X8R8G8B8};
  t.modes = {{640, 480, 60, D3DFMT_X8R8G8B8},
             {1024, 768, 60, D3DFMT_X8R8G8B8},
             {1024, 768, 75, D3DFMT_X8R8G8B8},
             {800, 600, 60, D3DFMT_R5G6B5}};
  t.backBufferFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
  t.depthStencilFormats = {D3DFMT_D16, D3DFMT_D24S8};
  t.multiSamples = {{D3DMULTISAMPLE_2_SAMPLES, 2}, {D3DMULTISAMPLE_4_SAMPLES, 1}};
  t.presentationIntervals =
      D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO;
  t.hasWindow = true;
  t.clientArea = RECT{0, 0, 320, 200};
  t.largestSide = 4096;
  return t;
}

D3DPRESENT_PARAMETERS windowed() {
  D3DPRESENT_PARAMETERS p;
  p.BackBufferWidth = 64;
  p.BackBufferHeight = 48;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.Windowed = 1;
  return p;
}

D3DPRESENT_PARAMETERS fullScreen() {
  D3DPRESENT_PARAMETERS p = windowed();
  p.Windowed = 0;
  p.BackBufferWidth = 1024;
  p.BackBufferHeight = 768;
  p.FullScreen_RefreshRateInHz = 75;
  return p;
}

using Change = std::function<void(D3DPRESENT_PARAMETERS&, PresentTarget&)>;

struct Case {
  const char* name;
  D3DPRESENT_PARAMETERS (*base)();
  Change change;
  HRESULT expected;
};

}  // namespace

TEST(PresentParametersTest, EachRuleRefusesWhatBreaksIt) {
  const std::vector<Case> cases = {
      {"a plain window", windowed, [](auto&, auto&) {}, D3D_OK},
      {"a listed full-screen mode", fullScreen, [](auto&, auto&) {}, D3D_OK},
      {"no swap effect", windowed, [](auto& p, auto&) { p.SwapEffect = D3DSWAPEFFECT(0); },
       D3DERR_INVALIDCALL},
      {"a swap effect past copy", windowed,
       [](auto& p, auto&) { p.SwapEffect = D3DSWAPEFFECT(D3DSWAPEFFECT_COPY + 1); },
       D3DERR_INVALIDCALL},
      {"three back buffers", windowed, [](auto& p, auto&) { p.BackBufferCount = 3; }, D3D_OK},
      {"four back buffers", windowed, [](auto& p, auto&) { p.BackBufferCount = 4; },
       D3DERR_INVALIDCALL},
      {"a copy of one buffer", windowed,
       [](auto& p, auto&) {
         p.SwapEffect = D3DSWAPEFFECT_COPY;
         p.BackBufferCount = 1;
       },
       D3D_OK},
      {"a copy of two buffers", windowed,
       [](auto& p, auto&) {
         p.SwapEffect = D3DSWAPEFFECT_COPY;
         p.BackBufferCount = 2;
       },
       D3DERR_INVALIDCALL},
      {"a flip of two buffers", windowed,
       [](auto& p, auto&) {
         p.SwapEffect = D3DSWAPEFFECT_FLIP;
         p.BackBufferCount = 2;
       },
       D3D_OK},
      {"the last quality of two samples", windowed,
       [](auto& p, auto&) {
         p.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;
         p.MultiSampleQuality = 1;
       },
       D3D_OK},
      {"a quality past the levels", windowed,
       [](auto& p, auto&) {
         p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
         p.MultiSampleQuality = 1;
       },
       D3DERR_INVALIDCALL},
      {"a multisample type the device lacks", windowed,
       [](auto& p, auto&) { p.MultiSampleType = D3DMULTISAMPLE_8_SAMPLES; },
       D3DERR_INVALIDCALL},
      {"a quality without multisampling", windowed,
       [](auto& p, auto&) { p.MultiSampleQuality = 1; }, D3DERR_INVALIDCALL},
      {"multisampling a flipping chain", windowed,
       [](auto& p, auto&) {
         p.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;
         p.SwapEffect = D3DSWAPEFFECT_FLIP;
       },
       D3DERR_INVALIDCALL},
      {"a window at the display's pace", windowed,
       [](auto& p, auto&) { p.PresentationInterval = D3DPRESENT_INTERVAL_ONE; }, D3D_OK},
      {"a window waiting two refreshes", windowed,
       [](auto& p, auto&) { p.PresentationInterval = D3DPRESENT_INTERVAL_TWO; },
       D3DERR_INVALIDCALL},
      {"full screen waiting two refreshes", fullScreen,
       [](auto& p, auto&) { p.PresentationInterval = D3DPRESENT_INTERVAL_TWO; }, D3D_OK},
      {"an interval the caps lack", fullScreen,
       [](auto& p, auto&) { p.PresentationInterval = D3DPRESENT_INTERVAL_FOUR; },
       D3DERR_INVALIDCALL},
      {"two intervals at once", fullScreen,
       [](auto& p, auto&) {
         p.PresentationInterval = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO;
       },
       D3DERR_INVALIDCALL},
      {"a window with a refresh rate", windowed,
       [](auto& p, auto&) { p.FullScreen_RefreshRateInHz = 60; }, D3DERR_INVALIDCALL},
      {"a window without a size or a window", windowed,
       [](auto& p, auto& t) {
         p.BackBufferWidth = 0;
         t.hasWindow = false;
       },
       D3DERR_INVALIDCALL},
      {"an unlisted full-screen size", fullScreen,
       [](auto& p, auto&) { p.BackBufferWidth = 1000; }, D3DERR_INVALIDCALL},
      {"an unlisted full-screen rate", fullScreen,
       [](auto& p, auto&) { p.FullScreen_RefreshRateInHz = 85; }, D3DERR_INVALIDCALL},
      {"the default full-screen rate", fullScreen,
       [](auto& p, auto&) { p.FullScreen_RefreshRateInHz = 0; }, D3D_OK},
      {"a 16-bit chain on a 32-bit mode", fullScreen,
       [](auto& p, auto&) { p.BackBufferFormat = D3DFMT_R5G6B5; }, D3DERR_INVALIDCALL},
      {"a 16-bit chain on the 16-bit mode", fullScreen,
       [](auto& p, auto&) {
         p.BackBufferFormat = D3DFMT_R5G6B5;
         p.BackBufferWidth = 800;
         p.BackBufferHeight = 600;
         p.FullScreen_RefreshRateInHz = 60;
       },
       D3D_OK},
      {"full screen in the display's format unnamed", fullScreen,
       [](auto& p, auto&) { p.BackBufferFormat = D3DFMT_UNKNOWN; }, D3DERR_INVALIDCALL},
      {"a back-buffer format the device lacks", windowed,
       [](auto& p, auto&) { p.BackBufferFormat = D3DFMT_X1R5G5B5; }, D3DERR_INVALIDCALL},
      {"an automatic depth buffer", windowed,
       [](auto& p, auto&) {
         p.EnableAutoDepthStencil = 1;
         p.AutoDepthStencilFormat = D3DFMT_D24S8;
       },
       D3D_OK},
      {"an automatic depth buffer of a colour format", windowed,
       [](auto& p, auto&) {
         p.EnableAutoDepthStencil = 1;
         p.AutoDepthStencilFormat = D3DFMT_X8R8G8B8;
       },
       D3DERR_INVALIDCALL},
      {"a depth format the device lacks", windowed,
       [](auto& p, auto&) {
         p.EnableAutoDepthStencil = 1;
         p.AutoDepthStencilFormat = D3DFMT_D32;
       },
       D3DERR_INVALIDCALL},
      {"a depth format unused without the buffer", windowed,
       [](auto& p, auto&) { p.AutoDepthStencilFormat = D3DFMT_D32; }, D3D_OK},
      {"a buffer as wide as the largest side", windowed,
       [](auto& p, auto& t) { p.BackBufferWidth = t.largestSide; }, D3D_OK},
      {"a buffer past the largest side", windowed,
       [](auto& p, auto& t) { p.BackBufferHeight = t.largestSide + 1; },
       D3DERR_OUTOFVIDEOMEMORY},
  };
  for (const Case& c : cases) {
    PresentTarget target = makeTarget();
    D3DPRESENT_PARAMETERS asked = c.base();
    c.change(asked, target);
    D3DPRESENT_PARAMETERS completed;
    EXPECT_EQ(c.expected, completePresentParameters(target, asked, &completed)) << c.name;
  }
}

TEST(PresentParametersTest, AWindowedChainTakesTheWindowsSizeAndTheDisplaysFormat) {
  struct Fill {
    const char* name;
    uint32_t width, height;
    D3DFORMAT format;
  };
  const PresentTarget target = makeTarget();
  const uint32_t clientWidth = uint32_t(target.clientArea.right - target.clientArea.left);
  const uint32_t clientHeight = uint32_t(target.clientArea.bottom - target.clientArea.top);
  const Fill fills[] = {{"no width", 0, 48, D3DFMT_X8R8G8B8},
                        {"no height", 64, 0, D3DFMT_A8R8G8B8},
                        {"no size and no format", 0, 0, D3DFMT_UNKNOWN}};
  for (const Fill& f : fills) {
    D3DPRESENT_PARAMETERS asked = windowed();
    asked.BackBufferWidth = f.width;
    asked.BackBufferHeight = f.height;
    asked.BackBufferFormat = f.format;
    D3DPRESENT_PARAMETERS completed;
    ASSERT_EQ(D3D_OK, completePresentParameters(target, asked, &completed)) << f.name;
    EXPECT_EQ(f.width ? f.width : clientWidth, completed.BackBufferWidth) << f.name;
    EXPECT_EQ(f.height ? f.height : clientHeight, completed.BackBufferHeight) << f.name;
    EXPECT_EQ(f.format != D3DFMT_UNKNOWN ? f.format : target.displayMode.Format,
              completed.BackBufferFormat)
        << f.name;
    // No back buffer asked for is one.
    EXPECT_EQ(1u, completed.BackBufferCount) << f.name;
  }
}

TEST(PresentParametersTest, AWindowWithNoClientAreaStillHasOnePixel) {
  PresentTarget target = makeTarget();
  target.clientArea = RECT{10, 10, 10, 10};
  D3DPRESENT_PARAMETERS asked = windowed();
  asked.BackBufferWidth = asked.BackBufferHeight = 0;
  D3DPRESENT_PARAMETERS completed;
  ASSERT_EQ(D3D_OK, completePresentParameters(target, asked, &completed));
  EXPECT_EQ(1u, completed.BackBufferWidth);
  EXPECT_EQ(1u, completed.BackBufferHeight);
}

TEST(PresentParametersTest, TooManyBackBuffersComeBackAsTheMostThatCanBeAskedAgain) {
  const PresentTarget target = makeTarget();
  D3DPRESENT_PARAMETERS asked = windowed();
  asked.BackBufferCount = kMostBackBuffers + 2;
  D3DPRESENT_PARAMETERS completed;
  EXPECT_EQ(D3DERR_INVALIDCALL, completePresentParameters(target, asked, &completed));
  EXPECT_EQ(kMostBackBuffers, completed.BackBufferCount);
  D3DPRESENT_PARAMETERS again;
  EXPECT_EQ(D3D_OK, completePresentParameters(target, completed, &again));
  EXPECT_EQ(kMostBackBuffers, again.BackBufferCount);
}

TEST(PresentParametersTest, ARefusedCallCompletesNothing) {
  const PresentTarget target = makeTarget();
  D3DPRESENT_PARAMETERS asked = windowed();
  asked.BackBufferWidth = 0;
  asked.BackBufferFormat = D3DFMT_UNKNOWN;
  asked.FullScreen_RefreshRateInHz = 60;
  D3DPRESENT_PARAMETERS completed;
  ASSERT_EQ(D3DERR_INVALIDCALL, completePresentParameters(target, asked, &completed));
  EXPECT_EQ(0u, completed.BackBufferWidth);
  EXPECT_EQ(D3DFMT_UNKNOWN, completed.BackBufferFormat);
}
