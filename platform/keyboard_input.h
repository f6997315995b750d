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
// The characters a key press gives under the current state; the count.
int ToUnicodeEx(uint32_t virtualKey, uint32_t scanCode, char16_t* out, int capacity);
// The characters of the host key message being dispatched on this thread,
// or null when none is (platform/window.cpp sets it around each dispatch);
// answers the one it replaces, for a dispatch inside a dispatch.
const std::u16string* setDispatchedKeyText(const std::u16string* typed);

namespace test {
void setKeyDown(uint32_t virtualKey, bool down);
}  // namespace test

}  // namespace platform
