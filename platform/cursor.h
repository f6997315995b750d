// Cursors and the few GDI objects that build them. A cursor made here is an
// object of this layer that holds its size, its hot spot and its 32-bit pixels
// (B, G, R, A per pixel, top row first); the system cursors of LoadCursorA
// and LoadSystemCursor (platform/window.h) are fixed objects without pixels. The screen device context, 32-bit DIB sections
// and monochrome mask bitmaps exist only so that cursors are made the way the
// engine makes them (CreateDIBSection, CreateBitmap, CreateIconIndirect);
// nothing is drawn. A window's device context is only held and given back.
// Other bitmap formats are refused (null). Tests read a cursor's pixels and
// can make a device context or a bitmap fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

struct DeviceContextObject;
using HDC = DeviceContextObject*;
struct BitmapObject;
using HBITMAP = BitmapObject*;

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t DIB_RGB_COLORS = 0;
constexpr uint32_t LCS_GM_IMAGES = 4;

// The fields of the version-5 bitmap header that the engine fills; a
// negative height means rows are stored top row first.
struct BITMAPV5HEADER {
  uint32_t bV5Size = sizeof(BITMAPV5HEADER);
  int32_t bV5Width = 0;
  int32_t bV5Height = 0;
  uint16_t bV5Planes = 1;
  uint16_t bV5BitCount = 0;
  uint32_t bV5Compression = BI_RGB;
  uint32_t bV5RedMask = 0;
  uint32_t bV5GreenMask = 0;
  uint32_t bV5BlueMask = 0;
  uint32_t bV5AlphaMask = 0;
  uint32_t bV5Intent = 0;
};

struct ICONINFO {
  bool fIcon = false;  // false: a cursor with the hot spot below
  uint32_t xHotspot = 0;
  uint32_t yHotspot = 0;
  HBITMAP hbmMask = nullptr;
  HBITMAP hbmColor = nullptr;
};

// The screen's device context when `window` is null, else the window's own
// (one per window, counted: each GetDC wants its ReleaseDC); null when
// unavailable, with ERROR_INVALID_WINDOW_HANDLE for a window that does not
// exist (or no longer does) as the last error.
HDC GetDC(HWND window);
// 1 when the context was held and is given back; 0 otherwise (for a window's
// context: ERROR_DC_NOT_FOUND as the last error when it is not that window's
// or not held).
int ReleaseDC(HWND window, HDC dc);
// A 32-bit DIB section (BI_RGB, or BI_BITFIELDS with one byte per channel:
// blue, green, red, alpha from the lowest byte up); `bits` receives its zeroed
// pixel memory. Null for any other format or without a device context.
HBITMAP CreateDIBSection(HDC dc, const BITMAPV5HEADER* header, uint32_t usage, void** bits);
// A monochrome bitmap (1 plane, 1 bit per pixel); `bits` may be null (zeroed).
// Rows are padded to 16 bits as the system's are. Other formats are refused.
HBITMAP CreateBitmap(int width, int height, uint32_t planes, uint32_t bitsPerPixel,
                     const void* bits);
bool DeleteObject(HBITMAP bitmap);
// A cursor (or icon) holding a copy of the colour bitmap's pixels and the hot
// spot; null without a colour bitmap, without a mask, or when the two differ in
// size. The bitmaps stay the caller's.
HCURSOR CreateIconIndirect(const ICONINFO* info);
// Frees a cursor made by CreateIconIndirect; false for system cursors and
// unknown handles.
bool DestroyCursor(HCURSOR cursor);

// A made cursor's image, for a backend that shows it: false for system
// cursors and unknown handles.
struct CursorImage {
  int width = 0;
  int height = 0;
  int hotspotX = 0;
  int hotspotY = 0;
  std::vector<uint8_t> pixels;  // B, G, R, A; top row first
};
bool GetCursorImage(HCURSOR cursor, CursorImage* image);

namespace test {
struct CursorInfo {
  bool valid = false;   // a live cursor of this layer
  bool system = false;    // one of LoadCursorA's and LoadSystemCursor's
  uint32_t systemId = 0;  // its resource number
  bool icon = false;
  int width = 0;
  int height = 0;
  int hotspotX = 0;
  int hotspotY = 0;
  std::vector<uint8_t> pixels;  // B, G, R, A; top row first
};
CursorInfo cursorInfo(HCURSOR cursor);
// Objects made and not yet freed.
int liveCursorCount();
int liveBitmapCount();
// From now on GetDC(null), CreateDIBSection or CreateBitmap fail as asked
// (all false restores them).
void setGdiFailures(bool screenDc, bool dibSection, bool monochromeBitmap);
// From now on GetDC of a window, or ReleaseDC of a window's context that it
// would give back, fails and leaves that error code as the last error; a
// failed ReleaseDC keeps the context held. 0 lifts the failure.
void setWindowDcFailures(uint32_t getDcError, uint32_t releaseDcError);
// How often the window's context is held (GetDC not yet given back).
int windowDcHeld(HWND window);
}  // namespace test

}  // namespace platform
