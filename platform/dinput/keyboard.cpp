// The keyboard's records: key messages become changes of the key they name.
#include <mutex>

#include "platform/dinput/input_state.h"
#include "platform/dinput/message_feed.h"

namespace platform {
namespace dinput {
namespace {

uint32_t keyCodeOfVirtualKey(uint32_t vk, bool extended) {
  static const uint8_t kLetters[26] = {
      DIK_A, DIK_B, DIK_C, DIK_D, DIK_E, DIK_F, DIK_G, DIK_H, DIK_I, DIK_J, DIK_K, DIK_L, DIK_M,
      DIK_N, DIK_O, DIK_P, DIK_Q, DIK_R, DIK_S, DIK_T, DIK_U, DIK_V, DIK_W, DIK_X, DIK_Y, DIK_Z};
  static const uint8_t kPad[10] = {DIK_NUMPAD0, DIK_NUMPAD1, DIK_NUMPAD2, DIK_NUMPAD3,
                                   DIK_NUMPAD4, DIK_NUMPAD5, DIK_NUMPAD6, DIK_NUMPAD7,
                                   DIK_NUMPAD8, DIK_NUMPAD9};
  if (vk >= 'A' && vk <= 'Z') return kLetters[vk - 'A'];
  if (vk >= '1' && vk <= '9') return DIK_1 + (vk - '1');
  if (vk == '0') return DIK_0;
  if (vk >= 0x60 && vk <= 0x69) return kPad[vk - 0x60];
  if (vk >= 0x70 && vk <= 0x79) return DIK_F1 + (vk - 0x70);  // F1 .. F10
  switch (vk) {
    case 0x7A: return DIK_F11;
    case 0x7B: return DIK_F12;
    case VK_BACK: return DIK_BACK;
    case VK_TAB: return DIK_TAB;
    case VK_RETURN: return extended ? DIK_NUMPADENTER : DIK_RETURN;
    case VK_SHIFT: return DIK_LSHIFT;
    case VK_CONTROL: return extended ? DIK_RCONTROL : DIK_LCONTROL;
    case VK_MENU: return extended ? DIK_RMENU : DIK_LMENU;
    case 0x13: return DIK_PAUSE;
    case 0x14: return DIK_CAPITAL;
    case VK_ESCAPE: return DIK_ESCAPE;
    case VK_SPACE: return DIK_SPACE;
    case 0x21: return DIK_PRIOR;
    case 0x22: return DIK_NEXT;
    case 0x23: return DIK_END;
    case 0x24: return DIK_HOME;
    case 0x25: return DIK_LEFT;
    case 0x26: return DIK_UP;
    case 0x27: return DIK_RIGHT;
    case 0x28: return DIK_DOWN;
    case 0x2D: return DIK_INSERT;
    case 0x2E: return DIK_DELETE;
    case 0x5B: return DIK_LWIN;
    case 0x5C: return DIK_RWIN;
    case 0x6A: return DIK_MULTIPLY;
    case 0x6B: return DIK_ADD;
    case 0x6D: return DIK_SUBTRACT;
    case 0x6E: return DIK_DECIMAL;
    case 0x6F: return DIK_DIVIDE;
    case 0x90: return DIK_NUMLOCK;
    case 0x91: return DIK_SCROLL;
    case 0xBA: return DIK_SEMICOLON;
    case 0xBB: return DIK_EQUALS;
    case 0xBC: return DIK_COMMA;
    case 0xBD: return DIK_MINUS;
    case 0xBE: return DIK_PERIOD;
    case 0xBF: return DIK_SLASH;
    case 0xC0: return DIK_GRAVE;
    case 0xDB: return DIK_LBRACKET;
    case 0xDC: return DIK_BACKSLASH;
    case 0xDD: return DIK_RBRACKET;
    case 0xDE: return DIK_APOSTROPHE;
    default: return 0;
  }
}

}  // namespace

uint32_t keyCodeOf(WPARAM wParam, LPARAM lParam) {
  const uint32_t scan = uint32_t(lParam >> 16) & 0xFF;
  const bool extended = (lParam >> 24) & 1;
  if (scan) return scan | (extended ? 0x80u : 0u);
  return keyCodeOfVirtualKey(uint32_t(wParam), extended);
}

void keyChange(uint32_t code, bool down) {
  if (code == 0 || code > 0xFF) return;
  {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    if (st().keys[code] == down) return;
    st().keys[code] = down;
  }
  feedKind(DI8DEVTYPE_KEYBOARD, code, down ? 0x80u : 0u);
}

}  // namespace dinput
}  // namespace platform
