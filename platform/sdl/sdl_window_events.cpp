// SDL's events as the host windows' messages, in the order the engine's
// desktop sends them, posted into the window service's one queue:
// - focus: WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS when it
//   comes; when it goes, first a key-up for every key still held and a
//   button-up for every mouse button (so nothing stays down after a switch
//   to another program), then WM_NCACTIVATE, WM_ACTIVATE (WA_INACTIVE),
//   WM_ACTIVATEAPP, WM_KILLFOCUS. The foreground window changes as the
//   event is read, so DirectInput's foreground devices lose and regain
//   their acquisition with it;
// - the close box: WM_SYSCOMMAND with SC_CLOSE; minimise, maximise and
//   restore: WM_SIZE (after WM_SYSCOMMAND SC_MINIMIZE for a minimise);
// - keys: WM_KEYDOWN/WM_KEYUP, or WM_SYSKEYDOWN/WM_SYSKEYUP while Alt is
//   held without Ctrl (and for F10 and a lone Alt), with the virtual key,
//   and in lParam the repeat count 1, the scan code, the extended bit, the
//   Alt bit, the previous-state bit and the transition bit. A key-down
//   carries the characters SDL's text input gave for it (the desktop's
//   layout), which ToUnicodeEx answers while the message is dispatched;
//   text without a key comes as a VK_PACKET key-down and key-up;
// - the mouse: WM_MOUSEMOVE (a run of motions is one message at the last
//   position, as the desktop coalesces them), the three buttons with
//   double clicks for a class with CS_DBLCLKS, WM_MOUSEWHEEL in notches of
//   120. Positions are in the headless window's client coordinates. When
//   the pointer leaves the window the system cursor goes out with it.
// Every other event is dropped. One read takes at most
// kMaxHostEventsPerPump events; the rest wait in SDL's queue for the next.
#include <SDL.h>

#include <algorithm>
#include <mutex>

#include "platform/sdl/sdl_event_translator.h"
#include "platform/sdl_library/sdl_library.h"
#include "platform/sdl/sdl_windows.h"
#include "platform/sdl/sdl_host.h"

namespace platform {
namespace sdl {

namespace {

struct Button {
  uint8_t sdlButton;
  uint32_t down, up, doubleClick, flag;
};
const Button kButtons[] = {
    {SDL_BUTTON_LEFT, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON},
    {SDL_BUTTON_RIGHT, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON},
    {SDL_BUTTON_MIDDLE, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, MK_MBUTTON},
};

}  // namespace

void EventTranslator::translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key(e.key, e.type == SDL_KEYDOWN);
      break;
    case SDL_TEXTINPUT:
      text(e.text);
      break;
    case SDL_MOUSEMOTION:
      motion(e.motion);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      button(e.button, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_MOUSEWHEEL:
      wheel(e.wheel);
      break;
    case SDL_WINDOWEVENT:
      window(e.window);
      break;
    default:
      break;  // nothing the engine uses
  }
}

// The coalesced motion waiting to be posted.
void EventTranslator::flushMotion() {
  if (!m_motionPending) return;
  m_motionPending = false;
  m_last[m_motionWindow] = m_motion;
  PostMessageA(m_motionWindow, WM_MOUSEMOVE, keyFlags(), packPoint(m_motion));
}

// SDL's window position in the headless window's client coordinates (the
// two sizes differ when the desktop gave the window another size).
POINT EventTranslator::clientPoint(HWND w, int x, int y) {
  RECT client;
  int width = 0, height = 0;
  if (SDL_Window* native = nativeOf(w)) sdl::api().GetWindowSize(native, &width, &height);
  if (!GetClientRect(w, &client) || width <= 0 || height <= 0 ||
      (width == client.right && height == client.bottom)) {
    return POINT{x, y};
  }
  return POINT{int32_t(int64_t(x) * client.right / width),
               int32_t(int64_t(y) * client.bottom / height)};
}

void EventTranslator::motion(const SDL_MouseMotionEvent& e) {
  HWND w = windowOfId(e.windowID);
  if (!w) return;
  if (m_motionPending && m_motionWindow != w) flushMotion();
  m_motionWindow = w;
  m_motion = clientPoint(w, e.x, e.y);
  m_motionPending = true;
}

void EventTranslator::button(const SDL_MouseButtonEvent& e, bool down) {
  HWND w = windowOfId(e.windowID);
  const Button* b = nullptr;
  for (const Button& c : kButtons) {
    if (c.sdlButton == e.button) b = &c;
  }
  if (!b) return;
  if (!w) {
    if (!down) m_buttons &= ~b->flag;
    return;
  }
  const POINT p = clientPoint(w, e.x, e.y);
  auto last = m_last.find(w);
  // The desktop moves the pointer before it presses there.
  if (!m_motionPending && (last == m_last.end() || last->second.x != p.x ||
                           last->second.y != p.y)) {
    m_motionWindow = w;
    m_motionPending = true;
  }
  if (m_motionPending && m_motionWindow == w) m_motion = p;
  flushMotion();
  uint32_t message = b->up;
  if (down) {
    m_buttons |= b->flag;
    const bool twice = e.clicks >= 2 && e.clicks % 2 == 0;
    message = twice && (GetClassStyle(w) & CS_DBLCLKS) ? b->doubleClick : b->down;
  } else {
    m_buttons &= ~b->flag;
  }
  PostMessageA(w, message, keyFlags(), packPoint(p));
}

void EventTranslator::wheel(const SDL_MouseWheelEvent& e) {
  HWND w = windowOfId(e.windowID);
  int notches = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
  if (!w || notches == 0) return;
  flushMotion();
  notches = std::max(-273, std::min(273, notches));  // the delta is 16 bits
  POINT screen;
  GetCursorPos(&screen);
  const WPARAM wp = WPARAM(uint16_t(int16_t(notches * WHEEL_DELTA))) << 16 | keyFlags();
  PostMessageA(w, WM_MOUSEWHEEL, wp, packPoint(screen));
}

void EventTranslator::window(const SDL_WindowEvent& e) {
  HWND w = windowOfId(e.windowID);
  if (!w) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (GetForegroundWindow() == w) return;
      flushMotion();
      setHostActivation(w, true);
      PostMessageA(w, WM_ACTIVATEAPP, 1, 0);
      PostMessageA(w, WM_NCACTIVATE, 1, 0);
      PostMessageA(w, WM_ACTIVATE, WA_ACTIVE, 0);
      PostMessageA(w, WM_SETFOCUS, 0, 0);
      return;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      flushMotion();
      releaseHeld(w);
      if (GetForegroundWindow() != w) return;
      setHostActivation(w, false);
      PostMessageA(w, WM_NCACTIVATE, 0, 0);
      PostMessageA(w, WM_ACTIVATE, WA_INACTIVE, 0);
      PostMessageA(w, WM_ACTIVATEAPP, 0, 0);
      PostMessageA(w, WM_KILLFOCUS, 0, 0);
      return;
    case SDL_WINDOWEVENT_LEAVE:
      flushMotion();
      followPointerOut(w);
      return;
    case SDL_WINDOWEVENT_CLOSE:
      flushMotion();
      PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      return;
    case SDL_WINDOWEVENT_MINIMIZED:
      flushMotion();
      setHostMinimized(w, true);
      PostMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      PostMessageA(w, WM_SIZE, SIZE_MINIMIZED, 0);
      return;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: {
      flushMotion();
      setHostMinimized(w, false);
      RECT client;
      GetClientRect(w, &client);
      const WPARAM kind =
          e.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED;
      PostMessageA(w, WM_SIZE, kind, packPoint(POINT{client.right, client.bottom}));
      return;
    }
    default:
      return;
  }
}

// The pointer left the window: the system cursor is where the desktop's
// pointer is, outside the window's client area (no message says so).
void EventTranslator::followPointerOut(HWND w) {
  SDL_Window* native = nativeOf(w);
  if (!native) return;
  int gx = 0, gy = 0, wx = 0, wy = 0;
  sdl::api().GetGlobalMouseState(&gx, &gy);
  sdl::api().GetWindowPosition(native, &wx, &wy);
  POINT p{gx - wx, gy - wy};
  RECT client;
  if (GetClientRect(w, &client) && p.x >= 0 && p.y >= 0 && p.x < client.right &&
      p.y < client.bottom) {
    // The desktop still reports a point inside: just outside the nearest edge.
    const int32_t left = p.x, right = client.right - 1 - p.x;
    const int32_t top = p.y, bottom = client.bottom - 1 - p.y;
    const int32_t nearest = std::min(std::min(left, right), std::min(top, bottom));
    if (nearest == left) p.x = -1;
    else if (nearest == right) p.x = client.right;
    else if (nearest == top) p.y = -1;
    else p.y = client.bottom;
  }
  ClientToScreen(w, &p);
  SetCursorPos(p.x, p.y);
}

// What a window losing the focus no longer receives: the releases of
// what is still held, newest first.
void EventTranslator::releaseHeld(HWND w) {
  for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it) {
    const LPARAM data =
        keyData(it->name) | LPARAM(1) << 30 | LPARAM(uint32_t(1u << 31));
    PostMessageA(w, WM_KEYUP, it->name.virtualKey, data);
  }
  m_keys.clear();
  m_otherKeySinceAlt = false;
  m_textForKey = false;
  const auto last = m_last.find(w);
  const POINT p = last == m_last.end() ? POINT{} : last->second;
  for (const Button& b : kButtons) {
    if (!(m_buttons & b.flag)) continue;
    m_buttons &= ~b.flag;
    PostMessageA(w, b.up, keyFlags(), packPoint(p));
  }
}

}  // namespace sdl

namespace {

std::mutex g_pumpLock;

sdl::EventTranslator& translator() {
  static sdl::EventTranslator* t = new sdl::EventTranslator();
  return *t;
}

}  // namespace

void pumpSdlWindowEvents() {
  if (!sdlWindowsExist()) return;
  std::lock_guard<std::mutex> g(g_pumpLock);
  sdl::api().PumpEvents();
  SDL_Event events[64];
  int read = 0;
  while (read < kMaxHostEventsPerPump) {
    const int n = sdl::api().PeepEvents(events, std::min(64, kMaxHostEventsPerPump - read),
                                        SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) translator().translate(events[i]);
    read += n;
  }
  translator().flushMotion();
}

}  // namespace platform
