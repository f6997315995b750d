// The display service: the restoration of the display mode is counted, and
// the one monitor answers with the screen's rectangle and the work area, or
// is absent.
#include "platform/display.h"

#include <gtest/gtest.h>

#include "platform/files.h"

using namespace platform;

namespace {

LRESULT displayTestProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}

class DisplayTest : public ::testing::Test {
 protected:
  DisplayTest() {
    test::resetDisplay();
    test::setScreenSize(1280, 720);
    test::setWorkArea(RECT{0, 0, 1280, 680});
  }
  ~DisplayTest() override {
    test::resetDisplay();
    test::setScreenSize(1920, 1080);
    test::setWorkArea(RECT{0, 0, 1920, 1040});
  }
};

void expectDisplayRect(const RECT& expected, const RECT& actual, const char* what) {
  EXPECT_EQ(expected.left, actual.left) << what;
  EXPECT_EQ(expected.top, actual.top) << what;
  EXPECT_EQ(expected.right, actual.right) << what;
  EXPECT_EQ(expected.bottom, actual.bottom) << what;
}

}  // namespace

TEST_F(DisplayTest, RestoringTheModeIsCountedAndNothingElseIs) {
  EXPECT_EQ(0, test::displayRestoreCount());
  EXPECT_EQ(DISP_CHANGE_SUCCESSFUL, ChangeDisplaySettingsA(nullptr, 0));
  EXPECT_EQ(DISP_CHANGE_SUCCESSFUL, ChangeDisplaySettingsA(nullptr, 0));
  DEVMODEA mode;
  EXPECT_EQ(DISP_CHANGE_SUCCESSFUL, ChangeDisplaySettingsA(&mode, 0));  // a change, no restore
  EXPECT_EQ(2, test::displayRestoreCount());
  test::resetDisplay();
  EXPECT_EQ(0, test::displayRestoreCount());
}

TEST_F(DisplayTest, TheMonitorIsFoundByPointAndByWindow) {
  WNDCLASSA wc;
  wc.lpfnWndProc = &displayTestProc;
  wc.lpszClassName = "DisplayTestWindow";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND inside = CreateWindowExA(0, "DisplayTestWindow", "in", 0, 100, 100, 200, 100);
  HWND outside = CreateWindowExA(0, "DisplayTestWindow", "out", 0, 3000, 100, 200, 100);
  ASSERT_NE(nullptr, inside);
  ASSERT_NE(nullptr, outside);
  const struct {
    const char* what;
    HMONITOR (*find)(HWND, uint32_t);
    bool holds;
  } cases[] = {
      {"the origin", [](HWND, uint32_t f) { return MonitorFromPoint(POINT{0, 0}, f); }, true},
      {"the last pixel", [](HWND, uint32_t f) { return MonitorFromPoint(POINT{1279, 719}, f); },
       true},
      {"right of the screen", [](HWND, uint32_t f) { return MonitorFromPoint(POINT{1280, 0}, f); },
       false},
      {"above the screen", [](HWND, uint32_t f) { return MonitorFromPoint(POINT{5, -1}, f); },
       false},
      {"a window on the screen", [](HWND w, uint32_t f) { return MonitorFromWindow(w, f); }, true},
  };
  for (const auto& c : cases) {
    HMONITOR none = c.find(c.holds ? inside : outside, MONITOR_DEFAULTTONULL);
    HMONITOR primary = c.find(c.holds ? inside : outside, MONITOR_DEFAULTTOPRIMARY);
    HMONITOR nearest = c.find(c.holds ? inside : outside, MONITOR_DEFAULTTONEAREST);
    EXPECT_NE(nullptr, primary) << c.what;
    EXPECT_EQ(primary, nearest) << c.what;
    EXPECT_EQ(c.holds ? primary : nullptr, none) << c.what;
  }
  EXPECT_EQ(nullptr, MonitorFromWindow(outside, MONITOR_DEFAULTTONULL));
  EXPECT_NE(nullptr, MonitorFromWindow(outside, MONITOR_DEFAULTTOPRIMARY));
  // A window that does not exist has no monitor.
  ASSERT_TRUE(DestroyWindow(outside));
  EXPECT_EQ(nullptr, MonitorFromWindow(outside, MONITOR_DEFAULTTOPRIMARY));
  EXPECT_EQ(nullptr, MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY));
  DestroyWindow(inside);
  UnregisterClassA("DisplayTestWindow");
}

TEST_F(DisplayTest, TheMonitorsRectangleIsTheScreenAndItsWorkAreaTheDesktops) {
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL);
  ASSERT_NE(nullptr, monitor);
  MONITORINFO info;
  ASSERT_TRUE(GetMonitorInfoA(monitor, &info));
  expectDisplayRect(RECT{0, 0, 1280, 720}, info.rcMonitor, "monitor");
  expectDisplayRect(RECT{0, 0, 1280, 680}, info.rcWork, "work area");
  EXPECT_EQ(MONITORINFOF_PRIMARY, info.dwFlags);
  // It follows the screen.
  test::setScreenSize(800, 600);
  ASSERT_TRUE(GetMonitorInfoA(monitor, &info));
  expectDisplayRect(RECT{0, 0, 800, 600}, info.rcMonitor, "smaller screen");

  MONITORINFO wrongSize;
  wrongSize.cbSize = 12;
  EXPECT_FALSE(GetMonitorInfoA(monitor, &wrongSize));
  EXPECT_FALSE(GetMonitorInfoA(monitor, nullptr));
  EXPECT_FALSE(GetMonitorInfoA(nullptr, &info));
  static const int other = 0;
  EXPECT_FALSE(GetMonitorInfoA(reinterpret_cast<HMONITOR>(&other), &info));
}

TEST_F(DisplayTest, WithoutAMonitorNoneIsFound) {
  test::setMonitorAbsent(true);
  EXPECT_EQ(nullptr, MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL));
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  ASSERT_NE(nullptr, primary);
  MONITORINFO info;
  EXPECT_FALSE(GetMonitorInfoA(primary, &info));
  test::resetDisplay();
  EXPECT_NE(nullptr, MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL));
  EXPECT_TRUE(GetMonitorInfoA(primary, &info));
}
