// The window's messages as the devices' records: key messages become
// keyboard records, mouse messages mouse records (relative axes, the system
// cursor following the mouse; buttons; 120 per wheel notch). And a change of
// the foreground window lets foreground devices of a window that lost it go
// at once, as the system does, whether or not the program calls them
// meanwhile.
#include "platform/dinput/message_feed.h"

#include <mutex>

#include "platform/dinput/device.h"
#include "platform/dinput/input_state.h"

namespace platform {
namespace dinput {
namespace {

void foregroundChanged() {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  for (Device* d : st().devices) d->noticeFocus();
}

void messageDispatched(const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      keyChange(keyCodeOf(msg.wParam, msg.lParam), true);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      keyChange(keyCodeOf(msg.wParam, msg.lParam), false);
      break;
    case WM_MOUSEMOVE:
      mouseMoveTo(msg.hwnd, int16_t(msg.lParam & 0xFFFF), int16_t((msg.lParam >> 16) & 0xFFFF));
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      mouseButton(0, true);
      break;
    case WM_LBUTTONUP:
      mouseButton(0, false);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      mouseButton(1, true);
      break;
    case WM_RBUTTONUP:
      mouseButton(1, false);
      break;
    case WM_MBUTTONDOWN:
      mouseButton(2, true);
      break;
    case WM_MBUTTONUP:
      mouseButton(2, false);
      break;
    case WM_MOUSEWHEEL:
      mouseWheel(int16_t((msg.wParam >> 16) & 0xFFFF));
      break;
    default:
      break;
  }
}

// Fed from the start of the process: the key state and the system cursor
// follow the messages even before the program makes its DirectInput object.
const bool g_fedFromTheStart = (registerMessageFeed(), true);

}  // namespace

void registerMessageFeed() {
  addWindowObserver(WindowObserver{messageDispatched, foregroundChanged});
}

}  // namespace dinput
}  // namespace platform
