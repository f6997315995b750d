// The SDL backend's desktop services: the cursor over the host windows
// (shown or hidden by the display counter, the system cursors by their
// resource numbers, the engine's colour cursors from their pixels), the
// first display's size, refresh rate, usable area and modes, and the
// desktop clipboard's text.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/cursor.h"
#include "platform/platform_backend.h"
#include "platform/sdl_library/sdl_library.h"
#include "platform/sdl/sdl_windows.h"
#include "platform/sdl/sdl_host.h"

namespace platform {

namespace {

struct CursorCache {
  std::mutex lock;
  std::map<HCURSOR, SDL_Cursor*> made;       // colour cursors, by handle
  std::map<uint32_t, SDL_Cursor*> system;    // by resource number
};

CursorCache& cursors() {
  static CursorCache* c = new CursorCache();
  return *c;
}

SDL_SystemCursor systemCursorOf(uint32_t id) {
  switch (id) {
    case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514: return SDL_SYSTEM_CURSOR_WAIT;
    case 32515: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32642: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643: return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644: return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645: return SDL_SYSTEM_CURSOR_SIZENS;
    case 32646: return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648: return SDL_SYSTEM_CURSOR_NO;
    case 32649: return SDL_SYSTEM_CURSOR_HAND;
    case 32650: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// The SDL cursor of a handle, made on first use (under the cache's lock).
SDL_Cursor* sdlCursorOf(HCURSOR cursor) {
  CursorCache& c = cursors();
  if (const uint32_t id = systemCursorId(cursor)) {
    SDL_Cursor*& slot = c.system[id];
    if (!slot) slot = sdl::api().CreateSystemCursor(systemCursorOf(id));
    return slot;
  }
  auto it = c.made.find(cursor);
  if (it != c.made.end()) return it->second;
  CursorImage image;
  if (!GetCursorImage(cursor, &image) || image.width <= 0 || image.height <= 0) return nullptr;
  SDL_Surface* surface = sdl::api().CreateRGBSurfaceWithFormatFrom(
      image.pixels.data(), image.width, image.height, 32, image.width * 4, SDL_PIXELFORMAT_BGRA32);
  if (!surface) return nullptr;
  SDL_Cursor* made = sdl::api().CreateColorCursor(surface, image.hotspotX, image.hotspotY);
  sdl::api().FreeSurface(surface);
  if (!made) {
    platformReportOnce("sdl cursor", std::string("SDL colour cursor: ") + sdl::api().GetError());
    return nullptr;
  }
  c.made[cursor] = made;
  return made;
}

}  // namespace

void applySdlCursor(int showCount, HCURSOR cursor) {
  if (!sdlWindowsExist()) return;
  std::lock_guard<std::mutex> g(cursors().lock);
  SDL_Cursor* shown = cursor ? sdlCursorOf(cursor) : nullptr;
  if (shown) sdl::api().SetCursor(shown);
  sdl::api().ShowCursor(showCount >= 0 && cursor ? SDL_ENABLE : SDL_DISABLE);
}

void forgetSdlCursor(HCURSOR cursor) {
  std::lock_guard<std::mutex> g(cursors().lock);
  auto it = cursors().made.find(cursor);
  if (it == cursors().made.end()) return;
  sdl::api().FreeCursor(it->second);
  cursors().made.erase(it);
}

namespace {

// SDL's video for the desktop queries: started by the first (or by a
// window). Without it the headless desktop answers; the window that cannot
// be made then says why.
bool desktopVideo() {
  static std::atomic<bool> failed{false};
  if (sdl::videoRunning()) return true;
  // Not tried again until something else started SDL's video.
  if (failed.load() && !(sdl::loaded() && sdl::api().WasInit(SDL_INIT_VIDEO))) return false;
  std::string why;
  if (sdl::startVideo(&why)) return true;
  failed.store(true);
  return false;
}

}  // namespace

bool sdlDesktop(HostDesktop* desktop) {
  if (!desktop || !desktopVideo()) return false;
  SDL_DisplayMode mode;
  if (sdl::api().GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return false;
  desktop->width = mode.w;
  desktop->height = mode.h;
  desktop->refresh = mode.refresh_rate > 0 ? mode.refresh_rate : 60;
  SDL_Rect usable;
  if (sdl::api().GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
    usable = SDL_Rect{0, 0, mode.w, mode.h};
  }
  desktop->workArea = RECT{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
  return true;
}

std::vector<HostDisplayMode> sdlDisplayModes() {
  std::vector<HostDisplayMode> modes;
  if (!desktopVideo()) return modes;
  const int count = sdl::api().GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (sdl::api().GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
    HostDisplayMode h;
    h.width = m.w;
    h.height = m.h;
    h.refresh = m.refresh_rate > 0 ? m.refresh_rate : 60;
    const int bits = int(SDL_BITSPERPIXEL(m.format));
    h.bitsPerPixel = bits == 24 ? 32 : bits;
    modes.push_back(h);
  }
  return modes;
}

bool sdlClipboardText(std::string* utf8) {
  if (!sdl::videoRunning() || !sdl::api().HasClipboardText()) return false;
  char* text = sdl::api().GetClipboardText();
  if (!text) return false;
  if (utf8) *utf8 = text;
  sdl::api().free(text);
  return true;
}

bool sdlSetClipboardText(const std::string& utf8) {
  return sdl::videoRunning() && sdl::api().SetClipboardText(utf8.c_str()) == 0;
}

}  // namespace platform
