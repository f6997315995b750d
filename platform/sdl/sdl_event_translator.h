// Inside the SDL backend: the translator of SDL's events into the host
// windows' messages (what it posts, and in which order, is said at
// sdl_window_events.cpp). Its keys are in sdl_key_events.cpp, the mouse and
// the window's own events in sdl_window_events.cpp. Main thread only.
#pragma once

#include <SDL.h>

#include <map>
#include <string>
#include <vector>

#include "platform/sdl/sdl_keys.h"
#include "platform/window.h"

namespace platform {
namespace sdl {

inline LPARAM packPoint(POINT p) {
  return LPARAM((uint32_t(uint16_t(int16_t(p.y))) << 16) | uint16_t(int16_t(p.x)));
}
inline bool isAlt(SDL_Scancode s) { return s == SDL_SCANCODE_LALT || s == SDL_SCANCODE_RALT; }
inline bool isCtrl(SDL_Scancode s) { return s == SDL_SCANCODE_LCTRL || s == SDL_SCANCODE_RCTRL; }
inline bool isShift(SDL_Scancode s) {
  return s == SDL_SCANCODE_LSHIFT || s == SDL_SCANCODE_RSHIFT;
}

class EventTranslator {
 public:
  void translate(const SDL_Event& e);
  // The coalesced motion waiting to be posted.
  void flushMotion();

 private:
  struct HeldKey {
    SDL_Scancode scancode;
    KeyName name;
  };

  // Keys and typed text (sdl_key_events.cpp).
  bool held(SDL_Scancode s) const;
  bool heldAny(bool (*kind)(SDL_Scancode)) const;
  WPARAM keyFlags() const;
  static LPARAM keyData(const KeyName& k);
  static std::u16string controlText(uint32_t vk);
  void key(const SDL_KeyboardEvent& e, bool down);
  void text(const SDL_TextInputEvent& e);

  // The mouse and the window's own events (sdl_window_events.cpp).
  static POINT clientPoint(HWND w, int x, int y);
  void motion(const SDL_MouseMotionEvent& e);
  void button(const SDL_MouseButtonEvent& e, bool down);
  void wheel(const SDL_MouseWheelEvent& e);
  void window(const SDL_WindowEvent& e);
  static void followPointerOut(HWND w);
  void releaseHeld(HWND w);

  std::vector<HeldKey> m_keys;  // in the order they went down
  WPARAM m_buttons = 0;         // MK_ flags of the held buttons
  bool m_otherKeySinceAlt = false;
  bool m_textForKey = false;  // the last message posted is a key-down
  bool m_motionPending = false;
  HWND m_motionWindow = nullptr;
  POINT m_motion;
  std::map<HWND, POINT> m_last;  // the last position posted, per window
};

}  // namespace sdl
}  // namespace platform
