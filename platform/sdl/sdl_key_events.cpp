// SDL's keys and text input as key messages: the virtual key and key data,
// the system keys while Alt is held, and the characters each key-down
// carries for ToUnicodeEx.
#include <algorithm>

#include "platform/sdl/sdl_event_translator.h"
#include "platform/sdl/sdl_windows.h"
#include "platform/text.h"

namespace platform {
namespace sdl {

bool EventTranslator::held(SDL_Scancode s) const {
  return std::any_of(m_keys.begin(), m_keys.end(),
                     [s](const HeldKey& k) { return k.scancode == s; });
}

bool EventTranslator::heldAny(bool (*kind)(SDL_Scancode)) const {
  return std::any_of(m_keys.begin(), m_keys.end(),
                     [kind](const HeldKey& k) { return kind(k.scancode); });
}

WPARAM EventTranslator::keyFlags() const {
  WPARAM f = m_buttons;
  if (heldAny(isShift)) f |= MK_SHIFT;
  if (heldAny(isCtrl)) f |= MK_CONTROL;
  return f;
}

LPARAM EventTranslator::keyData(const KeyName& k) {
  return LPARAM(1u | (k.scanCode & 0xFF) << 16 | (k.extended ? 1u << 24 : 0u));
}

// The characters a key gives by itself, as the desktop's layout does for
// the keys that have no text of their own.
std::u16string EventTranslator::controlText(uint32_t vk) {
  if (vk == 0x0D || vk == 0x08 || vk == 0x09 || vk == 0x1B) return std::u16string(1, char16_t(vk));
  return std::u16string();
}

void EventTranslator::key(const SDL_KeyboardEvent& e, bool down) {
  const KeyName k = keyName(e.keysym.scancode, e.keysym.sym);
  if (!k.virtualKey) return;
  flushMotion();
  // The keys held are the keyboard's, whichever window the event names
  // (a key released after its window was replaced, as Alt after Alt+Enter
  // is, is released all the same).
  HWND w = windowOfId(e.windowID);
  const SDL_Scancode s = e.keysym.scancode;
  const bool wasDown = held(s);
  if (down) {
    if (!wasDown) m_keys.push_back(HeldKey{s, k});
    if (isAlt(s)) {
      if (!wasDown) m_otherKeySinceAlt = false;
    } else if (heldAny(isAlt)) {
      m_otherKeySinceAlt = true;
    }
  } else {
    m_keys.erase(std::remove_if(m_keys.begin(), m_keys.end(),
                                [s](const HeldKey& h) { return h.scancode == s; }),
                 m_keys.end());
  }
  const bool alt = heldAny(isAlt), ctrl = heldAny(isCtrl);
  if (!w) return;
  LPARAM data = keyData(k);
  if (down) {
    const bool sys = (alt && !ctrl) || k.virtualKey == VK_F10;
    if (alt) data |= LPARAM(1) << 29;
    if (wasDown || e.repeat) data |= LPARAM(1) << 30;
    postKeyMessage(w, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, k.virtualKey, data,
                   ctrl || alt ? std::u16string() : controlText(k.virtualKey));
    m_textForKey = true;
    return;
  }
  const bool sys = isAlt(s) ? !m_otherKeySinceAlt && !ctrl
                            : (alt && !ctrl) || k.virtualKey == VK_F10;
  if (sys && (alt || isAlt(s))) data |= LPARAM(1) << 29;
  data |= LPARAM(1) << 30 | LPARAM(uint32_t(1u << 31));
  PostMessageA(w, sys ? WM_SYSKEYUP : WM_KEYUP, k.virtualKey, data);
  m_textForKey = false;
}

void EventTranslator::text(const SDL_TextInputEvent& e) {
  HWND w = windowOfId(e.windowID);
  const std::u16string typed = utf8ToWide(e.text);
  if (!w || typed.empty()) return;
  if (m_textForKey && appendTypedText(typed)) return;
  flushMotion();
  postKeyMessage(w, WM_KEYDOWN, VK_PACKET, 1, typed);
  PostMessageA(w, WM_KEYUP, VK_PACKET, LPARAM(1) | LPARAM(1) << 30 | LPARAM(uint32_t(1u << 31)));
  m_textForKey = false;
}

}  // namespace sdl
}  // namespace platform
