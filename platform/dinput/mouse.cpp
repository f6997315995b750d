// The mouse's records: relative motion on both axes, the buttons and the
// wheel (120 a notch).
#include "platform/dinput/input_state.h"
#include "platform/dinput/message_feed.h"

namespace platform {
namespace dinput {

void mouseMotion(int dx, int dy) {
  if (dx) feedKind(DI8DEVTYPE_MOUSE, DIMOFS_X, uint32_t(int32_t(dx)));
  if (dy) feedKind(DI8DEVTYPE_MOUSE, DIMOFS_Y, uint32_t(int32_t(dy)));
}

void mouseMoveTo(HWND window, int x, int y) {
  POINT target{x, y};
  if (window) ClientToScreen(window, &target);
  POINT now;
  GetCursorPos(&now);
  SetCursorPos(target.x, target.y);
  mouseMotion(target.x - now.x, target.y - now.y);
}

void mouseButton(int button, bool down) {
  feedKind(DI8DEVTYPE_MOUSE, DIMOFS_BUTTON0 + uint32_t(button), down ? 0x80u : 0u);
}

void mouseWheel(int delta) { feedKind(DI8DEVTYPE_MOUSE, DIMOFS_Z, uint32_t(int32_t(delta))); }

}  // namespace dinput
}  // namespace platform
