// Keyboard state and key-to-character translation for typed text. The layout
// is a plain US layout; the key state follows what tests set. A key message
// of a host window (platform/window_host.h) carries the characters the
// desktop's own layout gave for the key: while it is dispatched, those are
// the answer.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// High bit set while the key is down.
int16_t GetKeyState(uint32_t virtualKey);
// The characters a key press gives under the current state; the count. While
// a host's key message is dispatched, its own characters
// (platform/window.h's dispatchedKeyText).
int ToUnicodeEx(uint32_t virtualKey, uint32_t scanCode, char16_t* out, int capacity);

namespace test {
void setKeyDown(uint32_t virtualKey, bool down);
}  // namespace test

}  // namespace platform
