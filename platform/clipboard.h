// The clipboard: an in-process store of formatted blocks, as the program's
// own copy and paste needs it. On the SDL backend, while its video runs, the
// text formats (CF_TEXT in Windows-1251, CF_UNICODETEXT) are also the
// desktop's clipboard text: what the program puts there others can paste,
// and text another program copied is what the program reads.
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
