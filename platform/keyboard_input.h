// Keyboard state and key-to-character translation for typed text. The layout
// is a plain US layout; the key state follows the key messages the window
// receives (and what tests set).
#pragma once

#include <cstdint>

namespace platform {

// High bit set while the key is down.
int16_t GetKeyState(uint32_t virtualKey);
// The characters a key press gives under the current state; the count.
int ToUnicodeEx(uint32_t virtualKey, uint32_t scanCode, char16_t* out, int capacity);

namespace test {
void setKeyDown(uint32_t virtualKey, bool down);
}  // namespace test

}  // namespace platform
