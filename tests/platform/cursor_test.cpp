// Cursors of the platform layer: system cursors, cursors made from a DIB
// section and a mask, refused formats, a window's device context and the
// failure hooks.
#include "platform/cursor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/files.h"

namespace {

platform::BITMAPV5HEADER header32(int width, int height) {
  platform::BITMAPV5HEADER h;
  h.bV5Width = width;
  h.bV5Height = height;
  h.bV5BitCount = 32;
  h.bV5Compression = platform::BI_BITFIELDS;
  h.bV5RedMask = 0x00FF0000u;
  h.bV5GreenMask = 0x0000FF00u;
  h.bV5BlueMask = 0x000000FFu;
  h.bV5AlphaMask = 0xFF000000u;
  return h;
}

}  // namespace

TEST(Cursor, LoadCursorKnowsTheSystemCursors) {
  platform::HCURSOR arrow = platform::LoadCursorA(platform::IDC_ARROW);
  ASSERT_NE(nullptr, arrow);
  EXPECT_EQ(arrow, platform::LoadCursorA("arrow"));
  EXPECT_NE(arrow, platform::LoadCursorA(platform::IDC_WAIT));
  EXPECT_EQ(nullptr, platform::LoadCursorA("no such cursor"));
  EXPECT_EQ(nullptr, platform::LoadCursorA(nullptr));
  auto info = platform::test::cursorInfo(arrow);
  EXPECT_TRUE(info.valid);
  EXPECT_TRUE(info.system);
  EXPECT_EQ(32512u, info.systemId);
  EXPECT_EQ(arrow, platform::LoadSystemCursor(32512));
  EXPECT_EQ(32514u, platform::systemCursorId(platform::LoadCursorA(platform::IDC_WAIT)));
  EXPECT_FALSE(platform::DestroyCursor(arrow));  // system cursors stay
  platform::HCURSOR before = platform::SetCursor(arrow);
  EXPECT_EQ(arrow, platform::GetCursor());
  platform::SetCursor(before);
}

TEST(Cursor, MadeFromTopDownAndBottomUpSections) {
  for (bool topDown : {true, false}) {
    platform::HDC dc = platform::GetDC(nullptr);
    ASSERT_NE(nullptr, dc);
    auto h = header32(2, topDown ? -3 : 3);
    void* bits = nullptr;
    platform::HBITMAP color = platform::CreateDIBSection(dc, &h, platform::DIB_RGB_COLORS, &bits);
    platform::ReleaseDC(nullptr, dc);
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, bits);
    auto* p = static_cast<uint8_t*>(bits);
    for (int i = 0; i < 2 * 3 * 4; ++i) p[i] = uint8_t(i);
    platform::HBITMAP mask = platform::CreateBitmap(2, 3, 1, 1, nullptr);
    ASSERT_NE(nullptr, mask);
    platform::ICONINFO info;
    info.xHotspot = 1;
    info.yHotspot = 2;
    info.hbmMask = mask;
    info.hbmColor = color;
    platform::HCURSOR cursor = platform::CreateIconIndirect(&info);
    ASSERT_NE(nullptr, cursor);
    EXPECT_TRUE(platform::DeleteObject(color));
    EXPECT_TRUE(platform::DeleteObject(mask));
    EXPECT_FALSE(platform::DeleteObject(mask));

    auto got = platform::test::cursorInfo(cursor);
    ASSERT_TRUE(got.valid);
    EXPECT_EQ(2, got.width);
    EXPECT_EQ(3, got.height);
    EXPECT_EQ(1, got.hotspotX);
    EXPECT_EQ(2, got.hotspotY);
    ASSERT_EQ(size_t(24), got.pixels.size());
    // The cursor's first row is the stored first row of a top-down section
    // and the stored last row of a bottom-up one.
    int firstStored = topDown ? 0 : 2;
    EXPECT_EQ(uint8_t(firstStored * 8), got.pixels[0]) << topDown;
    EXPECT_TRUE(platform::DestroyCursor(cursor));
    EXPECT_FALSE(platform::DestroyCursor(cursor));
  }
}

TEST(Cursor, RefusedFormatsAndSizes) {
  platform::HDC dc = platform::GetDC(nullptr);
  void* bits = reinterpret_cast<void*>(1);
  auto wrongMasks = header32(4, 4);
  wrongMasks.bV5RedMask = 0x000000FFu;
  auto wrongDepth = header32(4, 4);
  wrongDepth.bV5BitCount = 24;
  auto tooWide = header32(8192, 4);
  for (const auto* h : {&wrongMasks, &wrongDepth, &tooWide}) {
    EXPECT_EQ(nullptr, platform::CreateDIBSection(dc, h, platform::DIB_RGB_COLORS, &bits));
    EXPECT_EQ(nullptr, bits);
  }
  EXPECT_EQ(nullptr, platform::CreateBitmap(4, 4, 1, 8, nullptr));
  EXPECT_EQ(nullptr, platform::GetDC(reinterpret_cast<platform::HWND>(8)));
  platform::ReleaseDC(nullptr, dc);

  // A mask of another size than the colour bitmap makes no cursor.
  dc = platform::GetDC(nullptr);
  auto h = header32(4, -4);
  platform::HBITMAP color = platform::CreateDIBSection(dc, &h, platform::DIB_RGB_COLORS, &bits);
  platform::HBITMAP mask = platform::CreateBitmap(8, 8, 1, 1, nullptr);
  platform::ReleaseDC(nullptr, dc);
  platform::ICONINFO info;
  info.hbmColor = color;
  info.hbmMask = mask;
  EXPECT_EQ(nullptr, platform::CreateIconIndirect(&info));
  info.hbmMask = nullptr;
  EXPECT_EQ(nullptr, platform::CreateIconIndirect(&info));
  platform::DeleteObject(color);
  platform::DeleteObject(mask);
}

TEST(Cursor, FailureHooks) {
  platform::test::setGdiFailures(true, false, false);
  EXPECT_EQ(nullptr, platform::GetDC(nullptr));
  platform::test::setGdiFailures(false, true, true);
  platform::HDC dc = platform::GetDC(nullptr);
  ASSERT_NE(nullptr, dc);
  auto h = header32(4, 4);
  void* bits = nullptr;
  EXPECT_EQ(nullptr, platform::CreateDIBSection(dc, &h, platform::DIB_RGB_COLORS, &bits));
  EXPECT_EQ(nullptr, platform::CreateBitmap(4, 4, 1, 1, nullptr));
  platform::ReleaseDC(nullptr, dc);
  platform::test::setGdiFailures(false, false, false);
}

namespace {

platform::LRESULT cursorTestProc(platform::HWND w, uint32_t m, platform::WPARAM wp,
                                 platform::LPARAM lp) {
  return platform::DefWindowProcA(w, m, wp, lp);
}

// A window of a class of its own, destroyed and unregistered at the end.
class CursorTestWindow {
 public:
  CursorTestWindow() {
    platform::WNDCLASSA wc;
    wc.lpfnWndProc = &cursorTestProc;
    wc.lpszClassName = "CursorTestWindow";
    platform::RegisterClassA(&wc);
    handle = platform::CreateWindowExA(0, "CursorTestWindow", "dc", 0, 0, 0, 64, 48);
  }
  ~CursorTestWindow() {
    platform::test::setWindowDcFailures(0, 0);
    platform::DestroyWindow(handle);
    platform::UnregisterClassA("CursorTestWindow");
  }
  platform::HWND handle = nullptr;
};

}  // namespace

TEST(Cursor, AWindowHasItsOwnCountedDeviceContext) {
  CursorTestWindow window;
  ASSERT_NE(nullptr, window.handle);
  platform::HDC screen = platform::GetDC(nullptr);
  platform::HDC dc = platform::GetDC(window.handle);
  ASSERT_NE(nullptr, dc);
  EXPECT_NE(screen, dc);
  EXPECT_EQ(dc, platform::GetDC(window.handle));  // the same context, held twice
  EXPECT_EQ(2, platform::test::windowDcHeld(window.handle));
  EXPECT_EQ(1, platform::ReleaseDC(window.handle, dc));
  EXPECT_EQ(1, platform::ReleaseDC(window.handle, dc));
  EXPECT_EQ(0, platform::test::windowDcHeld(window.handle));
  // Given back once too often, or to another window, or the screen's.
  platform::SetLastError(0);
  EXPECT_EQ(0, platform::ReleaseDC(window.handle, dc));
  EXPECT_EQ(platform::ERROR_DC_NOT_FOUND, platform::GetLastError());
  platform::HDC again = platform::GetDC(window.handle);
  EXPECT_EQ(0, platform::ReleaseDC(nullptr, again));
  EXPECT_EQ(0, platform::ReleaseDC(window.handle, nullptr));
  EXPECT_EQ(1, platform::test::windowDcHeld(window.handle));
  EXPECT_EQ(1, platform::ReleaseDC(window.handle, again));
  EXPECT_EQ(1, platform::ReleaseDC(nullptr, screen));
  // A window that no longer exists has none to give.
  ASSERT_TRUE(platform::DestroyWindow(window.handle));
  platform::SetLastError(0);
  EXPECT_EQ(nullptr, platform::GetDC(window.handle));
  EXPECT_EQ(platform::ERROR_INVALID_WINDOW_HANDLE, platform::GetLastError());
}

TEST(Cursor, AWindowsDeviceContextFailsAsAsked) {
  CursorTestWindow window;
  ASSERT_NE(nullptr, window.handle);
  platform::test::setWindowDcFailures(platform::ERROR_NOT_ENOUGH_MEMORY, 0);
  EXPECT_EQ(nullptr, platform::GetDC(window.handle));
  EXPECT_EQ(platform::ERROR_NOT_ENOUGH_MEMORY, platform::GetLastError());
  // The screen's context is not a window's: it still comes.
  platform::HDC screen = platform::GetDC(nullptr);
  EXPECT_NE(nullptr, screen);
  platform::ReleaseDC(nullptr, screen);

  platform::test::setWindowDcFailures(0, 4242);
  platform::HDC dc = platform::GetDC(window.handle);
  ASSERT_NE(nullptr, dc);
  EXPECT_EQ(0, platform::ReleaseDC(window.handle, dc));
  EXPECT_EQ(4242u, platform::GetLastError());
  EXPECT_EQ(1, platform::test::windowDcHeld(window.handle));  // still held
  platform::test::setWindowDcFailures(0, 0);
  EXPECT_EQ(1, platform::ReleaseDC(window.handle, dc));
  EXPECT_EQ(0, platform::test::windowDcHeld(window.handle));
}
