// The input service. Thin stand-in until input lands.
#pragma once

struct TimeFrame;

class InputSystem {
 public:
  void update(const TimeFrame& frame) {}
  // Lets the virtual pointer take the position of the system cursor.
  void followSystemCursor() {}
  // Puts back the Windows mouse speed saved at start.
  void restoreMouseSpeed() {}
  void resetPointer() {}
};

extern InputSystem* g_input;
