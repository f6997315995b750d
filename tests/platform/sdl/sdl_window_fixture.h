// The fixture of the SDL window tests: a window of a recording class made
// on the SDL backend, SDL's events pushed into SDL's own queue (SDL's dummy
// or offscreen video driver: no X server), and one pass of the engine's
// pump at a time.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/keyboard_input.h"
#include "platform/platform_backend.h"
#include "platform/window.h"
#include "platform/window_host.h"

namespace platform {
namespace sdltest {

struct Seen {
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
  std::u16string typed;  // what ToUnicodeEx gave during a key-down
  bool operator==(const Seen& o) const {
    return message == o.message && wParam == o.wParam && lParam == o.lParam && typed == o.typed;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Seen& s) {
  os << std::hex << "{0x" << s.message << ", 0x" << s.wParam << ", 0x" << s.lParam << ", \"";
  for (char16_t c : s.typed) os << "\\u" << uint32_t(c);
  return os << "\"}" << std::dec;
}

inline std::vector<Seen>*& seenMessages() {
  static std::vector<Seen>* seen = nullptr;
  return seen;
}

inline LRESULT recordingProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
  if (seenMessages() && m != WM_CREATE && m != WM_DESTROY) {
    Seen s{m, wp, lp, {}};
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
      char16_t chars[32];
      const int n = ToUnicodeEx(uint32_t(wp), uint32_t(lp >> 16) & 0xFF, chars, 32);
      s.typed.assign(chars, chars + n);
    }
    seenMessages()->push_back(s);
  }
  if (m == WM_CLOSE) return 0;  // the window stays for the next case
  return DefWindowProcA(w, m, wp, lp);
}

constexpr LPARAM kUp = LPARAM(0xC0000000u);  // previous state and transition

class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A video driver that needs no display (and has OpenGL, which the
    // device's tests in the same program need), unless SDL runs one.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !std::getenv("SDL_VIDEODRIVER")) {
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
      m_setDriver = true;
    }
    setDefaultPlatformBackend(PlatformBackend::kSdl, false);
    test::forgetPlatformReports();
    setPlatformReporter([this](const std::string& line) { reports.push_back(line); });
    WNDCLASSA wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = "SdlWindowTest";
    ASSERT_TRUE(RegisterClassA(&wc));
    // A client area of 640 x 480 under the layer's caption and borders.
    window = CreateWindowExA(0, "SdlWindowTest", "\xC8\xE3\xF0\xE0",
                             WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 10, 20, 646, 509);
    ASSERT_NE(nullptr, window);
    native = static_cast<SDL_Window*>(nativeHostWindow(window));
    ASSERT_NE(nullptr, native) << (reports.empty() ? "" : reports.front());
    id = SDL_GetWindowID(native);
    // What making the window queued is not part of any case.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    test::clearMessageQueue();
    seenMessages() = &seen;
  }

  void TearDown() override {
    // Nothing stays held for the next test.
    if (window) {
      pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
      frame();
    }
    seenMessages() = nullptr;
    if (window) DestroyWindow(window);
    UnregisterClassA("SdlWindowTest");
    test::clearMessageQueue();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    setPlatformReporter(nullptr);
    setDefaultPlatformBackend(PlatformBackend::kHeadless, false);
    if (m_setDriver) unsetenv("SDL_VIDEODRIVER");
  }

  // One pass of the engine's pump: every message until the queue answers
  // nothing (the host's events are read once, by the first empty answer).
  std::vector<Seen> frame(bool translate = false) {
    seen.clear();
    MSG m;
    while (PeekMessageA(&m, window, 0, 0, PM_REMOVE)) {
      if (translate) TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    return seen;
  }

  void pushKey(SDL_Scancode s, bool down, SDL_Keycode sym = SDLK_UNKNOWN, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = s;
    e.key.keysym.sym = sym == SDLK_UNKNOWN ? SDL_GetKeyFromScancode(s) : sym;
    ASSERT_EQ(1, SDL_PushEvent(&e));
  }

  void pushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    ASSERT_EQ(1, SDL_PushEvent(&e));
  }

  void pushMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(1, SDL_PushEvent(&e));
  }

  void pushButton(uint8_t button, bool down, int x, int y, uint8_t clicks = 1) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(1, SDL_PushEvent(&e));
  }

  void pushWheel(int y, bool flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(1, SDL_PushEvent(&e));
  }

  void pushWindowEvent(SDL_WindowEventID event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = uint8_t(event);
    ASSERT_EQ(1, SDL_PushEvent(&e));
  }

  HWND window = nullptr;
  SDL_Window* native = nullptr;
  uint32_t id = 0;
  std::vector<Seen> seen;
  std::vector<std::string> reports;

 private:
  bool m_setDriver = false;
};

}  // namespace sdltest
}  // namespace platform
