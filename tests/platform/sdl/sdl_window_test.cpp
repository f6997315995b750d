// The window service on the SDL backend: a window made there is backed by an
// SDL window that shows its title, client size, mode and visibility; one
// that cannot be made leaves the window headless with one report.
#include "tests/platform/sdl/sdl_window_fixture.h"

using namespace platform;
using namespace platform::sdltest;

namespace {

TEST_F(SdlWindowTest, TheSdlWindowShowsTheWindowsState) {
  EXPECT_TRUE(test::windowState(window).hosted);
  EXPECT_STREQ("\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0", SDL_GetWindowTitle(native));  // "Игра"
  int w = 0, h = 0;
  SDL_GetWindowSize(native, &w, &h);
  EXPECT_EQ(640, w);
  EXPECT_EQ(480, h);
  EXPECT_TRUE(SDL_GetWindowFlags(native) & SDL_WINDOW_SHOWN);

  SetWindowTextA(window, "Loading...");
  EXPECT_STREQ("Loading...", SDL_GetWindowTitle(native));
  ShowWindow(window, SW_HIDE);
  EXPECT_TRUE(SDL_GetWindowFlags(native) & SDL_WINDOW_HIDDEN);
  ShowWindow(window, SW_SHOWNORMAL);
  EXPECT_TRUE(SDL_GetWindowFlags(native) & SDL_WINDOW_SHOWN);
  SetWindowPos(window, 0, 0, 806, 629);
  SDL_GetWindowSize(native, &w, &h);
  EXPECT_EQ(800, w);
  EXPECT_EQ(600, h);
  // The engine's full screen: a popup without a caption.
  SetWindowStyle(window, WS_POPUP | WS_VISIBLE);
  EXPECT_TRUE(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  SetWindowStyle(window, WS_VISIBLE | WS_CAPTION | WS_SYSMENU);
  EXPECT_FALSE(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN);

  DestroyWindow(window);
  EXPECT_EQ(nullptr, nativeHostWindow(window));
  EXPECT_EQ(nullptr, SDL_GetWindowFromID(id));
  window = nullptr;
}

// The desktop refuses the window: the window works headless, and the
// report comes once however many windows are refused.
TEST_F(SdlWindowTest, AWindowTheDesktopRefusesStaysHeadlessWithOneReport) {
  reports.clear();
  test::setHostWindowsFail(true);
  HWND refused[2];
  for (HWND& w : refused) {
    w = CreateWindowExA(0, "SdlWindowTest", "refused", WS_VISIBLE | WS_CAPTION, 0, 0, 326, 269);
    ASSERT_NE(nullptr, w);
    EXPECT_FALSE(test::windowState(w).hosted);
    EXPECT_EQ(nullptr, nativeHostWindow(w));
  }
  test::setHostWindowsFail(false);
  ASSERT_EQ(1u, reports.size());
  EXPECT_NE(std::string::npos, reports[0].find("stays headless")) << reports[0];
  // Messages still reach it through the one queue.
  PostMessageA(refused[0], WM_USER, 7, 8);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, refused[0], 0, 0, PM_REMOVE));
  EXPECT_EQ(WM_USER, m.message);
  for (HWND w : refused) EXPECT_TRUE(DestroyWindow(w));
}

// A window never shown (a message window) has no SDL window; one shown
// later gets it then.
TEST_F(SdlWindowTest, AHiddenWindowGetsItsSdlWindowWhenFirstShown) {
  HWND w = CreateWindowExA(0, "SdlWindowTest", "later", WS_POPUP | WS_DISABLED, 0, 0, 0, 0);
  ASSERT_NE(nullptr, w);
  ShowWindow(w, SW_HIDE);
  EXPECT_FALSE(test::windowState(w).hosted);
  ShowWindow(w, SW_SHOWNORMAL);
  EXPECT_TRUE(test::windowState(w).hosted);
  SDL_Window* shown = static_cast<SDL_Window*>(nativeHostWindow(w));
  ASSERT_NE(nullptr, shown);
  EXPECT_STREQ("later", SDL_GetWindowTitle(shown));
  EXPECT_TRUE(DestroyWindow(w));
}

// The headless backend makes no SDL window at all.
TEST_F(SdlWindowTest, TheHeadlessBackendMakesNoHostWindow) {
  setDefaultPlatformBackend(PlatformBackend::kHeadless, false);
  HWND w = CreateWindowExA(0, "SdlWindowTest", "headless", WS_VISIBLE, 0, 0, 64, 64);
  ASSERT_NE(nullptr, w);
  EXPECT_FALSE(test::windowState(w).hosted);
  EXPECT_TRUE(DestroyWindow(w));
}

}  // namespace
