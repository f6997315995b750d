// The window layer's system cursor position (kept inside the clip
// rectangle, negative on screens left of or above the first) and its
// foreground window, which the input reads every frame without the lock.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;

namespace {

LRESULT quietProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

TEST(WindowCursor, ThePositionKeepsBothSignedHalvesAndTheClip) {
  struct Case {
    bool clip;
    int x, y;
    int wantX, wantY;
  };
  const RECT clip{10, -20, 110, 80};
  const Case cases[] = {
      {false, 0, 0, 0, 0},
      {false, -1, -1, -1, -1},
      {false, -1920, 5, -1920, 5},
      {false, 7, -1080, 7, -1080},
      {false, 2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1},
      {true, 50, 30, 50, 30},
      {true, 0, -50, 10, -20},
      {true, 500, 500, 109, 79},
  };
  for (const Case& c : cases) {
    ClipCursor(c.clip ? &clip : nullptr);
    ASSERT_TRUE(SetCursorPos(c.x, c.y));
    POINT p;
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(c.wantX, p.x) << c.x << "," << c.y;
    EXPECT_EQ(c.wantY, p.y) << c.x << "," << c.y;
  }
  ClipCursor(nullptr);
  EXPECT_FALSE(GetCursorPos(nullptr));
}

// A reader on another thread sees one whole position or the other, never
// the x of one with the y of the other.
TEST(WindowCursor, AReaderOnAnotherThreadSeesWholePositions) {
  ClipCursor(nullptr);
  SetCursorPos(1, -1);
  std::atomic<bool> moving{true};
  std::thread mover([&] {
    for (int i = 0; i < 20000; ++i) {
      SetCursorPos(i % 2 ? 1 : -1000, i % 2 ? -1 : 1000);
    }
    moving = false;
  });
  bool whole = true;
  while (moving) {
    POINT p;
    GetCursorPos(&p);
    if (!((p.x == 1 && p.y == -1) || (p.x == -1000 && p.y == 1000))) whole = false;
  }
  mover.join();
  EXPECT_TRUE(whole);
}

TEST(WindowForeground, FollowsActivationAndDestruction) {
  WNDCLASSA wc;
  wc.lpfnWndProc = quietProc;
  wc.lpszClassName = "ForegroundTestWindow";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND first = CreateWindowExA(0, "ForegroundTestWindow", "", WS_POPUP, 0, 0, 64, 64);
  HWND second = CreateWindowExA(0, "ForegroundTestWindow", "", WS_POPUP, 0, 0, 64, 64);
  ASSERT_TRUE(first && second);
  test::activate(first, true);
  EXPECT_EQ(first, GetForegroundWindow());
  EXPECT_EQ(first, SetForegroundWindow(second));
  EXPECT_EQ(second, GetForegroundWindow());
  test::activate(first, false);  // not the active one: nothing changes
  EXPECT_EQ(second, GetForegroundWindow());
  DestroyWindow(second);
  EXPECT_EQ(nullptr, GetForegroundWindow());
  EXPECT_EQ(nullptr, SetForegroundWindow(second));  // a destroyed window never comes back
  EXPECT_EQ(nullptr, GetForegroundWindow());
  DestroyWindow(first);
  UnregisterClassA("ForegroundTestWindow");
}

}  // namespace
