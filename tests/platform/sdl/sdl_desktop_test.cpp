// The desktop services on the SDL backend: the cursor over the host windows
// follows the display counter and SetCursor, the clip rectangle confines the
// real pointer to the window's part of it, the desktop's size, refresh rate,
// work area and modes are SDL's, and the clipboard's text is the desktop's.
#include "platform/clipboard.h"
#include "platform/display.h"
#include "tests/platform/sdl/sdl_window_fixture.h"

using namespace platform;
using namespace platform::sdltest;

namespace {

TEST_F(SdlWindowTest, TheCursorShowsWhatTheCounterAndSetCursorSay) {
  const HCURSOR arrow = LoadSystemCursor(32512);
  const HCURSOR before = GetCursor();
  int count = ShowCursor(true);
  count = ShowCursor(false);
  const int original = count;
  while (count < 0) count = ShowCursor(true);
  while (count > 0) count = ShowCursor(false);
  struct Case {
    int change;  // +1 ShowCursor(true), -1 ShowCursor(false), 0 none
    HCURSOR cursor;
    bool shown;  // the counter at 0 or more and a cursor set
  };
  const Case cases[] = {
      {0, arrow, true},  {0, nullptr, false}, {-1, arrow, false},
      {+1, arrow, true}, {+1, nullptr, false}, {-1, arrow, true},
  };
  for (const Case& c : cases) {
    if (c.change) count = ShowCursor(c.change > 0);
    SetCursor(c.cursor);
    EXPECT_EQ(c.shown ? SDL_ENABLE : SDL_DISABLE, SDL_ShowCursor(SDL_QUERY)) << count;
  }
  while (count < original) count = ShowCursor(true);
  while (count > original) count = ShowCursor(false);
  SetCursor(before);
}

// The engine's colour cursor is shown from its pixels, and freeing it
// leaves SDL's default cursor (on a driver that shows colour cursors).
TEST_F(SdlWindowTest, AColourCursorIsShownAndForgottenWithIt) {
  SDL_Surface* probe = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_BGRA32);
  SDL_Cursor* probed = probe ? SDL_CreateColorCursor(probe, 0, 0) : nullptr;
  if (probe) SDL_FreeSurface(probe);
  if (!probed) GTEST_SKIP() << "no colour cursors on " << SDL_GetCurrentVideoDriver();
  SDL_FreeCursor(probed);
  HDC dc = GetDC(nullptr);
  BITMAPV5HEADER h;
  h.bV5Width = 8;
  h.bV5Height = -8;
  h.bV5BitCount = 32;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(dc, &h, DIB_RGB_COLORS, &bits);
  ASSERT_NE(nullptr, colour);
  for (int i = 0; i < 64; ++i) static_cast<uint32_t*>(bits)[i] = 0xFF20A040u;
  HBITMAP mask = CreateBitmap(8, 8, 1, 1, nullptr);
  ICONINFO info;
  info.xHotspot = 2;
  info.yHotspot = 3;
  info.hbmMask = mask;
  info.hbmColor = colour;
  HCURSOR cursor = CreateIconIndirect(&info);
  ASSERT_NE(nullptr, cursor);
  const HCURSOR before = SetCursor(cursor);
  EXPECT_NE(SDL_GetDefaultCursor(), SDL_GetCursor());
  EXPECT_TRUE(DestroyCursor(cursor));
  EXPECT_EQ(SDL_GetDefaultCursor(), SDL_GetCursor());
  SetCursor(before);
  DeleteObject(colour);
  DeleteObject(mask);
  ReleaseDC(nullptr, dc);
}

TEST_F(SdlWindowTest, TheClipRectangleConfinesThePointerInsideTheWindow) {
  // The window's client area begins at 13, 46 on the screen (its outer
  // rectangle at 10, 20 less the caption and border).
  const RECT clip{13 + 5, 46 + 6, 13 + 105, 46 + 56};
  ASSERT_TRUE(ClipCursor(&clip));
  const SDL_Rect* confined = SDL_GetWindowMouseRect(native);
  ASSERT_NE(nullptr, confined);
  EXPECT_EQ(5, confined->x);
  EXPECT_EQ(6, confined->y);
  EXPECT_EQ(100, confined->w);
  EXPECT_EQ(50, confined->h);
  ASSERT_TRUE(ClipCursor(nullptr));
  EXPECT_EQ(nullptr, SDL_GetWindowMouseRect(native));
}

TEST_F(SdlWindowTest, TheDesktopAndItsModesAreSdls) {
  SDL_DisplayMode desktop;
  ASSERT_EQ(0, SDL_GetDesktopDisplayMode(0, &desktop));
  EXPECT_EQ(desktop.w, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(desktop.h, GetSystemMetrics(SM_CYSCREEN));
  DEVMODEA current;
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current));
  EXPECT_EQ(uint32_t(desktop.w), current.dmPelsWidth);
  EXPECT_EQ(uint32_t(desktop.h), current.dmPelsHeight);
  EXPECT_EQ(uint32_t(desktop.refresh_rate > 0 ? desktop.refresh_rate : 60),
            current.dmDisplayFrequency);
  SDL_Rect usable;
  ASSERT_EQ(0, SDL_GetDisplayUsableBounds(0, &usable));
  RECT work;
  ASSERT_TRUE(GetWorkArea(&work));
  EXPECT_EQ(usable.x, work.left);
  EXPECT_EQ(usable.y + usable.h, work.bottom);
  MONITORINFO monitor;
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor));
  EXPECT_EQ(desktop.w, monitor.rcMonitor.right);

  // The modes SDL lists with a size (a driver may list a mode of none).
  std::vector<SDL_DisplayMode> listed;
  for (int i = 0; i < SDL_GetNumDisplayModes(0); ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0) listed.push_back(m);
  }
  for (size_t i = 0; i < listed.size(); ++i) {
    DEVMODEA mode;
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, uint32_t(i), &mode)) << i;
    EXPECT_EQ(uint32_t(listed[i].w), mode.dmPelsWidth) << i;
    EXPECT_EQ(uint32_t(listed[i].h), mode.dmPelsHeight) << i;
  }
  DEVMODEA past;
  EXPECT_FALSE(EnumDisplaySettingsA(nullptr, uint32_t(listed.size()), &past));
  // The headless backend lists its own modes, not SDL's.
  setDefaultPlatformBackend(PlatformBackend::kHeadless, false);
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, 0, &past));
  EXPECT_EQ(640u, past.dmPelsWidth);
  EXPECT_EQ(480u, past.dmPelsHeight);
  EXPECT_EQ(32u, past.dmBitsPerPel);
  setDefaultPlatformBackend(PlatformBackend::kSdl, false);
}

TEST_F(SdlWindowTest, TheClipboardsTextIsTheDesktops) {
  auto put = [](uint32_t format, const std::string& block) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(format, block.data(), block.size());
    CloseClipboard();
  };
  auto get = [](uint32_t format, std::string* block) {
    EXPECT_TRUE(OpenClipboard(nullptr));
    const bool has = GetClipboardData(format, block);
    CloseClipboard();
    return has;
  };
  // What the program copies (Windows-1251) others paste as UTF-8.
  put(CF_TEXT, std::string("\xCF\xF0\xE8\xE2\xE5\xF2 1", 9));
  char* pasted = SDL_GetClipboardText();
  EXPECT_STREQ("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 1", pasted);  // "Привет 1"
  SDL_free(pasted);
  // What another program copied the program reads, with its terminator.
  ASSERT_EQ(0, SDL_SetClipboardText("\xD0\xA2\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82"));  // "Текст"
  std::string block;
  ASSERT_TRUE(get(CF_TEXT, &block));
  EXPECT_EQ(std::string("\xD2\xE5\xEA\xF1\xF2\0", 6), block);
  ASSERT_TRUE(get(CF_UNICODETEXT, &block));
  EXPECT_EQ(std::u16string(u"\u0422\u0435\u043A\u0441\u0442"),
            std::u16string(reinterpret_cast<const char16_t*>(block.data()), 5));
  // An image only: no text, here or on the desktop.
  put(CF_BITMAP, "img");
  EXPECT_FALSE(get(CF_TEXT, &block));
  EXPECT_FALSE(SDL_HasClipboardText());
}

}  // namespace
