#include "platform/cursor.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/files.h"
#include "platform/host_backend.h"
#include "platform/window_host.h"

namespace platform {

struct CursorObject {
  uint32_t systemId = 0;  // the resource number of a system cursor
  bool icon = false;
  int width = 0;
  int height = 0;
  int hotspotX = 0;
  int hotspotY = 0;
  std::vector<uint8_t> pixels;  // B, G, R, A; top row first
};

struct DeviceContextObject {
  int references = 0;
};

struct BitmapObject {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  bool topDown = true;
  std::vector<uint8_t> bits;
};

namespace {

struct GdiState {
  std::mutex lock;
  DeviceContextObject screen;
  // A window's context lives as long as the process: windows keep their
  // handles (platform/window.cpp), so a stale one still finds its context.
  std::map<HWND, std::unique_ptr<DeviceContextObject>> windowDcs;
  uint32_t windowDcGetError = 0;
  uint32_t windowDcReleaseError = 0;
  std::map<const CursorObject*, std::unique_ptr<CursorObject>> cursors;
  std::map<uint32_t, std::unique_ptr<CursorObject>> systemCursors;  // by resource number
  std::map<const BitmapObject*, std::unique_ptr<BitmapObject>> bitmaps;
  bool failScreenDc = false;
  bool failDibSection = false;
  bool failMonochrome = false;
};

GdiState& gdi() {
  // Never destroyed: the application object, destroyed at process exit,
  // still calls this layer from its destructor.
  static GdiState* s = new GdiState();
  return *s;
}

constexpr uint32_t kArrowCursor = 32512;
constexpr uint32_t kWaitCursor = 32514;

bool isSystemCursor(HCURSOR cursor) {
  if (!cursor) return false;
  for (const auto& entry : gdi().systemCursors) {
    if (entry.second.get() == cursor) return true;
  }
  return false;
}

// Bitmaps are limited to what a cursor or icon can be.
constexpr int kMaxBitmapSide = 4096;

bool validSize(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide;
}

HBITMAP keepBitmap(std::unique_ptr<BitmapObject> bitmap) {
  BitmapObject* raw = bitmap.get();
  gdi().bitmaps[raw] = std::move(bitmap);
  return raw;
}

}  // namespace

HCURSOR LoadCursorA(const char* name) {
  if (!name) return nullptr;
  if (std::string(name) == IDC_ARROW) return LoadSystemCursor(kArrowCursor);
  if (std::string(name) == IDC_WAIT) return LoadSystemCursor(kWaitCursor);
  return nullptr;
}

HCURSOR LoadSystemCursor(uint32_t id) {
  std::lock_guard<std::mutex> g(gdi().lock);
  std::unique_ptr<CursorObject>& slot = gdi().systemCursors[id];
  if (!slot) {
    slot = std::make_unique<CursorObject>();
    slot->systemId = id;
  }
  return slot.get();
}

uint32_t systemCursorId(HCURSOR cursor) {
  std::lock_guard<std::mutex> g(gdi().lock);
  return isSystemCursor(cursor) ? cursor->systemId : 0;
}

HDC GetDC(HWND window) {
  // Asked before the lock: the window service has its own.
  const bool live = window && IsWindow(window);
  std::lock_guard<std::mutex> g(gdi().lock);
  if (!window) {
    if (gdi().failScreenDc) return nullptr;
    ++gdi().screen.references;
    return &gdi().screen;
  }
  if (!live) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (gdi().windowDcGetError != 0) {
    SetLastError(gdi().windowDcGetError);
    return nullptr;
  }
  std::unique_ptr<DeviceContextObject>& dc = gdi().windowDcs[window];
  if (!dc) dc = std::make_unique<DeviceContextObject>();
  ++dc->references;
  return dc.get();
}

int ReleaseDC(HWND window, HDC dc) {
  std::lock_guard<std::mutex> g(gdi().lock);
  if (dc == &gdi().screen) {
    if (gdi().screen.references == 0) return 0;
    --gdi().screen.references;
    return 1;
  }
  auto it = gdi().windowDcs.find(window);
  if (!dc || it == gdi().windowDcs.end() || it->second.get() != dc || dc->references == 0) {
    SetLastError(ERROR_DC_NOT_FOUND);
    return 0;
  }
  if (gdi().windowDcReleaseError != 0) {
    SetLastError(gdi().windowDcReleaseError);
    return 0;
  }
  --dc->references;
  return 1;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPV5HEADER* header, uint32_t usage, void** bits) {
  std::lock_guard<std::mutex> g(gdi().lock);
  if (bits) *bits = nullptr;
  if (!dc || !header || !bits || gdi().failDibSection) return nullptr;
  if (header->bV5BitCount != 32 || header->bV5Planes != 1 || usage != DIB_RGB_COLORS) {
    return nullptr;
  }
  if (header->bV5Compression == BI_BITFIELDS) {
    if (header->bV5BlueMask != 0x000000FFu || header->bV5GreenMask != 0x0000FF00u ||
        header->bV5RedMask != 0x00FF0000u ||
        (header->bV5AlphaMask != 0 && header->bV5AlphaMask != 0xFF000000u)) {
      return nullptr;
    }
  } else if (header->bV5Compression != BI_RGB) {
    return nullptr;
  }
  int width = header->bV5Width;
  int height = header->bV5Height < 0 ? -header->bV5Height : header->bV5Height;
  if (!validSize(width, height)) return nullptr;
  auto bitmap = std::make_unique<BitmapObject>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bitsPerPixel = 32;
  bitmap->topDown = header->bV5Height < 0;
  bitmap->bits.assign(size_t(width) * size_t(height) * 4, 0);
  *bits = bitmap->bits.data();
  return keepBitmap(std::move(bitmap));
}

HBITMAP CreateBitmap(int width, int height, uint32_t planes, uint32_t bitsPerPixel,
                     const void* bits) {
  std::lock_guard<std::mutex> g(gdi().lock);
  if (gdi().failMonochrome || planes != 1 || bitsPerPixel != 1 || !validSize(width, height)) {
    return nullptr;
  }
  auto bitmap = std::make_unique<BitmapObject>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bitsPerPixel = 1;
  size_t rowBytes = (size_t(width) + 15) / 16 * 2;
  bitmap->bits.assign(rowBytes * size_t(height), 0);
  if (bits) std::memcpy(bitmap->bits.data(), bits, bitmap->bits.size());
  return keepBitmap(std::move(bitmap));
}

bool DeleteObject(HBITMAP bitmap) {
  std::lock_guard<std::mutex> g(gdi().lock);
  return gdi().bitmaps.erase(bitmap) > 0;
}

HCURSOR CreateIconIndirect(const ICONINFO* info) {
  std::lock_guard<std::mutex> g(gdi().lock);
  if (!info) return nullptr;
  auto color = gdi().bitmaps.find(info->hbmColor);
  auto mask = gdi().bitmaps.find(info->hbmMask);
  if (color == gdi().bitmaps.end() || mask == gdi().bitmaps.end()) return nullptr;
  const BitmapObject& c = *color->second;
  const BitmapObject& m = *mask->second;
  if (c.bitsPerPixel != 32 || c.width != m.width || c.height != m.height) return nullptr;
  auto cursor = std::make_unique<CursorObject>();
  cursor->icon = info->fIcon;
  cursor->width = c.width;
  cursor->height = c.height;
  if (!info->fIcon) {
    cursor->hotspotX = int(info->xHotspot);
    cursor->hotspotY = int(info->yHotspot);
  } else {
    cursor->hotspotX = c.width / 2;
    cursor->hotspotY = c.height / 2;
  }
  size_t row = size_t(c.width) * 4;
  cursor->pixels.resize(c.bits.size());
  for (int y = 0; y < c.height; ++y) {
    int from = c.topDown ? y : c.height - 1 - y;
    std::memcpy(cursor->pixels.data() + row * size_t(y), c.bits.data() + row * size_t(from), row);
  }
  CursorObject* raw = cursor.get();
  gdi().cursors[raw] = std::move(cursor);
  return raw;
}

bool DestroyCursor(HCURSOR cursor) {
  {
    std::lock_guard<std::mutex> g(gdi().lock);
    if (gdi().cursors.erase(cursor) == 0) return false;
  }
  forgetHostCursor(cursor);
  return true;
}

bool GetCursorImage(HCURSOR cursor, CursorImage* image) {
  std::lock_guard<std::mutex> g(gdi().lock);
  auto it = gdi().cursors.find(cursor);
  if (it == gdi().cursors.end() || !image) return false;
  const CursorObject& c = *it->second;
  image->width = c.width;
  image->height = c.height;
  image->hotspotX = c.hotspotX;
  image->hotspotY = c.hotspotY;
  image->pixels = c.pixels;
  return true;
}

namespace test {

CursorInfo cursorInfo(HCURSOR cursor) {
  std::lock_guard<std::mutex> g(gdi().lock);
  CursorInfo info;
  const CursorObject* c = nullptr;
  if (isSystemCursor(cursor)) {
    c = cursor;
  } else {
    auto it = gdi().cursors.find(cursor);
    if (it != gdi().cursors.end()) c = it->second.get();
  }
  if (!c) return info;
  info.valid = true;
  info.system = c->systemId != 0;
  info.systemId = c->systemId;
  info.icon = c->icon;
  info.width = c->width;
  info.height = c->height;
  info.hotspotX = c->hotspotX;
  info.hotspotY = c->hotspotY;
  info.pixels = c->pixels;
  return info;
}

int liveCursorCount() {
  std::lock_guard<std::mutex> g(gdi().lock);
  return int(gdi().cursors.size());
}

int liveBitmapCount() {
  std::lock_guard<std::mutex> g(gdi().lock);
  return int(gdi().bitmaps.size());
}

void setGdiFailures(bool screenDc, bool dibSection, bool monochromeBitmap) {
  std::lock_guard<std::mutex> g(gdi().lock);
  gdi().failScreenDc = screenDc;
  gdi().failDibSection = dibSection;
  gdi().failMonochrome = monochromeBitmap;
}

void setWindowDcFailures(uint32_t getDcError, uint32_t releaseDcError) {
  std::lock_guard<std::mutex> g(gdi().lock);
  gdi().windowDcGetError = getDcError;
  gdi().windowDcReleaseError = releaseDcError;
}

int windowDcHeld(HWND window) {
  std::lock_guard<std::mutex> g(gdi().lock);
  auto it = gdi().windowDcs.find(window);
  return it == gdi().windowDcs.end() ? 0 : it->second->references;
}

}  // namespace test
}  // namespace platform
