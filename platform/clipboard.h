// The clipboard: an in-process store of formatted blocks, as the program's
// own copy and paste needs it. Nothing reaches a desktop clipboard.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

constexpr uint32_t CF_TEXT = 1;
constexpr uint32_t CF_BITMAP = 2;
constexpr uint32_t CF_UNICODETEXT = 13;

// Open/close pairs as on Windows: only one opener at a time.
bool OpenClipboard(void* owner);
bool CloseClipboard();
bool EmptyClipboard();
// Puts a copy of `size` bytes in the given format (clipboard must be open).
bool SetClipboardData(uint32_t format, const void* data, size_t size);
// The bytes of a format, or false when the clipboard has none of it.
bool GetClipboardData(uint32_t format, std::string* data);

namespace test {
// Makes OpenClipboard fail (another program holding it), or not.
void setClipboardBusy(bool busy);
}  // namespace test

}  // namespace platform
