// The seam between the window service (platform/window.cpp, cursor.cpp,
// display.cpp, clipboard.cpp) and a real desktop. The headless state stays
// the truth the engine and the tests read; a window first visible while the
// SDL backend is chosen is also backed by a host window that shows what that
// state says (title, client size, window or full screen, visibility, the
// cursor and its clip), and whose events come back as the window's
// messages through the one queue PeekMessageA reads. The headless backend
// has no host: nothing here is called then.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

// What a host window is to show, from the headless window's state.
struct HostWindowSpec {
  std::string title;  // Windows-1251, as the engine sets it
  int clientWidth = 0;
  int clientHeight = 0;
  bool fullScreen = false;  // a popup as large as the screen
  bool visible = false;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Makes the host window; false with the reason in `why`.
  virtual bool create(HWND window, const HostWindowSpec& spec, std::string* why) = 0;
  virtual void setTitle(const std::string& title) = 0;
  // The client size and the mode (window or full screen).
  virtual void place(const HostWindowSpec& spec) = 0;
  // A ShowWindow command (SW_HIDE, SW_SHOWNORMAL, SW_MINIMIZE, ...).
  virtual void show(int command) = 0;
  // SetForegroundWindow: brings the window up and asks for the focus.
  virtual void raise() = 0;
  // The clip rectangle in client coordinates, or none (null).
  virtual void clipCursor(const RECT* clientRect) = 0;
  // The SDL window, for the OpenGL device's present.
  virtual void* nativeWindow() const = 0;
};

// The host window behind a window (its SDL_Window), or null when the window
// is headless (platform/window.cpp).
void* nativeHostWindow(HWND window);

// The number of host events read at most in one pump, so a flood is spread
// over frames.
constexpr int kMaxHostEventsPerPump = 1024;

// The desktop as the host sees it (the first display): size, refresh rate,
// usable area.
struct HostDesktop {
  int width = 0;
  int height = 0;
  int refresh = 0;
  RECT workArea;
};
struct HostDisplayMode {
  int width = 0;
  int height = 0;
  int refresh = 0;
  int bitsPerPixel = 32;
};

}  // namespace platform
