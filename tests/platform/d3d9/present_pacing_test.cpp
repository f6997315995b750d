// The display's pace of Present on both devices, on the fake clock: a chain
// whose interval is not immediate shows a frame at most every interval's
// count of refreshes, on the refresh rate's ticks (a full-screen chain's
// own rate, a window's the display's), with one frame queued: a Present
// waits only while the frame before it has not yet had its refresh. An
// immediate chain never waits.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/d3d9/present_pacer.h"
#include "platform/d3d9_gl/gl_device.h"
#include "platform/platform_backend.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

using namespace platform;

namespace {

enum class Made { kSoftware, kOpenGL };

class PresentPacingTest : public D3D9Test, public ::testing::WithParamInterface<Made> {
 protected:
  void SetUp() override {
    D3D9Test::SetUp();
    // The headless display, whose refresh rate the test sets.
    setDefaultPlatformBackend(PlatformBackend::kHeadless, false);
    test::installFakeClock(5.0);
  }

  void TearDown() override {
    if (device) device->Release();
    if (gl) gl->Release();
    test::removeFakeClock();
    D3D9Test::TearDown();
  }

  // A device of the kind under test with these parameters, or null.
  IDirect3DDevice9* make(D3DPRESENT_PARAMETERS p) {
    if (device) device->Release();
    device = nullptr;
    if (GetParam() == Made::kSoftware) {
      device = createDevice(p);
      return device;
    }
    if (!gl) {
      std::string why;
      gl = gl::createDirect3D9(&why);
      EXPECT_TRUE(why.empty()) << "no OpenGL context: " << why;
    }
    EXPECT_EQ(D3D_OK, gl->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                       D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device));
    return device;
  }

  static double seconds() {
    int64_t counter = 0, frequency = 1;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return double(counter) / double(frequency);
  }

  // Fake seconds that `count` presents take, `gap` seconds of other work
  // before each.
  double presentsTake(int count, double gap = 0.0) {
    const double start = seconds();
    for (int i = 0; i < count; ++i) {
      test::advanceFakeClock(gap);
      EXPECT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
    }
    return seconds() - start;
  }

  IDirect3D9* gl = nullptr;
  IDirect3DDevice9* device = nullptr;
};

// The clock's sleeps are whole milliseconds: a wait ends at most one late.
constexpr double kLate = 0.001;

}  // namespace

TEST_P(PresentPacingTest, AnIntervalPacesBackToBackPresentsToItsRefreshes) {
  struct Case {
    const char* what;
    bool windowed;
    uint32_t interval, fullScreenRate, displayRate;
    double refreshes;  // of the eleven presents: the first two go at once
  } cases[] = {
      {"default in a window", true, D3DPRESENT_INTERVAL_DEFAULT, 0, 60, 9},
      {"one in a window", true, D3DPRESENT_INTERVAL_ONE, 0, 60, 9},
      {"one at the display's 75 Hz", true, D3DPRESENT_INTERVAL_ONE, 0, 75, 9},
      {"one full screen at 60 Hz", false, D3DPRESENT_INTERVAL_ONE, 60, 75, 9},
      {"two full screen at 75 Hz", false, D3DPRESENT_INTERVAL_TWO, 75, 60, 18},
      {"four full screen at 60 Hz", false, D3DPRESENT_INTERVAL_FOUR, 60, 60, 36},
      {"immediate in a window", true, D3DPRESENT_INTERVAL_IMMEDIATE, 0, 60, 0},
      {"immediate full screen", false, D3DPRESENT_INTERVAL_IMMEDIATE, 60, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::setDisplayFrequency(c.displayRate);
    D3DPRESENT_PARAMETERS p = c.windowed ? windowed(64, 32) : fullscreen(640, 480, c.fullScreenRate);
    p.PresentationInterval = c.interval;
    ASSERT_NE(nullptr, make(p));
    const double rate = c.windowed ? c.displayRate : c.fullScreenRate;
    const double expected = c.refreshes / rate;
    const double taken = presentsTake(11);
    EXPECT_GE(taken, expected - 1e-9);
    EXPECT_LE(taken, expected + kLate);
  }
}

TEST_P(PresentPacingTest, FramesSlowerThanTheRefreshNeverWait) {
  test::setDisplayFrequency(60);
  D3DPRESENT_PARAMETERS p = windowed(64, 32);
  p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  ASSERT_NE(nullptr, make(p));
  // 20 ms of work a frame against refreshes of 16.7 ms.
  EXPECT_NEAR(presentsTake(20, 0.02), 20 * 0.02, 1e-9);
}

TEST_P(PresentPacingTest, ALateFrameShowsAtTheNextRefreshOfTheGrid) {
  test::setDisplayFrequency(50);  // refreshes 20 ms apart
  D3DPRESENT_PARAMETERS p = windowed(64, 32);
  p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  ASSERT_NE(nullptr, make(p));
  const double start = seconds();
  ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));  // shown at 0
  // 25 ms late for the refresh at 20 ms: this frame has the one at 40 ms,
  // and a Present right after it waits for that refresh.
  test::advanceFakeClock(0.025);
  ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_NEAR(seconds() - start, 0.025, 1e-9);
  ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_GE(seconds() - start, 0.040 - 1e-9);
  EXPECT_LE(seconds() - start, 0.040 + kLate);
  // That one has the refresh at 60 ms.
  ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_GE(seconds() - start, 0.060 - 1e-9);
  EXPECT_LE(seconds() - start, 0.060 + kLate);
}

TEST_P(PresentPacingTest, AFailedPresentDoesNotWait) {
  D3DPRESENT_PARAMETERS p = windowed(64, 32);
  p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  ASSERT_NE(nullptr, make(p));
  const double start = seconds();
  HWND other = window;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(D3DERR_INVALIDCALL, device->Present(nullptr, nullptr, other, nullptr));
  }
  EXPECT_EQ(seconds(), start);
}

INSTANTIATE_TEST_SUITE_P(BothDevices, PresentPacingTest,
                         ::testing::Values(Made::kSoftware, Made::kOpenGL),
                         [](const ::testing::TestParamInfo<Made>& info) {
                           return std::string(info.param == Made::kSoftware ? "Software"
                                                                            : "OpenGL");
                         });

TEST(PresentPacer, IntervalsCountTheirRefreshes) {
  const struct {
    uint32_t interval;
    int refreshes;
  } cases[] = {{D3DPRESENT_INTERVAL_DEFAULT, 1}, {D3DPRESENT_INTERVAL_ONE, 1},
               {D3DPRESENT_INTERVAL_TWO, 2},     {D3DPRESENT_INTERVAL_THREE, 3},
               {D3DPRESENT_INTERVAL_FOUR, 4},    {D3DPRESENT_INTERVAL_IMMEDIATE, 0}};
  for (const auto& c : cases) EXPECT_EQ(c.refreshes, refreshesPerFrame(c.interval)) << c.interval;
}

TEST(PresentPacer, AWindowTakesTheDisplaysRateAndADisplayWithoutOneSixty) {
  setDefaultPlatformBackend(PlatformBackend::kHeadless, false);
  test::resetDisplay();
  D3DPRESENT_PARAMETERS p;
  p.Windowed = 1;
  test::setDisplayFrequency(75);
  EXPECT_EQ(75u, refreshRateOf(p));
  test::setDisplayFrequency(0);
  EXPECT_EQ(60u, refreshRateOf(p));
  test::setDisplaySettingsFailure(true);
  EXPECT_EQ(60u, refreshRateOf(p));
  test::setDisplaySettingsFailure(false);
  p.Windowed = 0;
  p.FullScreen_RefreshRateInHz = 85;
  EXPECT_EQ(85u, refreshRateOf(p));
  test::resetDisplay();
}
