// What reaches the devices from outside a program's calls: the window's key
// and mouse messages (through the observers the window service calls) and
// the records tests feed. Internal to platform/dinput/.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace platform {
namespace dinput {

// Makes the window service hand its dispatched messages and foreground
// changes to the devices; once is enough, more calls change nothing.
void registerMessageFeed();

// The keyboard (keyboard.cpp). The key code of a key message: the scan code
// of the key data (bits 16 to 23, bit 24 for extended keys) when it has one,
// else the virtual key's.
uint32_t keyCodeOf(WPARAM wParam, LPARAM lParam);
// Keys report changes only: a repeated down or an up of a key that is not
// down gives no record.
void keyChange(uint32_t code, bool down);

// The mouse (mouse.cpp): relative motion, motion to a point of the window's
// client area (the system cursor goes there), a button, the wheel.
void mouseMotion(int dx, int dy);
void mouseMoveTo(HWND window, int x, int y);
void mouseButton(int button, bool down);
void mouseWheel(int delta);

}  // namespace dinput
}  // namespace platform
