#include "platform/clipboard.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/host_backend.h"
#include "platform/platform_backend.h"
#include "platform/text.h"
#include "platform/window_host.h"

namespace platform {
namespace {

struct Clipboard {
  std::mutex lock;
  bool open = false;
  bool busy = false;
  std::map<uint32_t, std::string> formats;
};

Clipboard& board() {
  static Clipboard c;
  return c;
}

// The desktop's clipboard holds the text while the SDL backend's video runs.
bool desktopClipboard() {
  return platformBackend() == PlatformBackend::kSdl && hostVideoRunning();
}

// The text of a block up to its terminator.
std::string narrowText(const std::string& block) {
  return std::string(block.c_str(), strnlen(block.c_str(), block.size()));
}

std::u16string wideText(const std::string& block) {
  std::u16string text(block.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(&text[0], block.data(), text.size() * 2);
  const size_t end = text.find(u'\0');
  return end == std::u16string::npos ? text : text.substr(0, end);
}

std::string wideBlock(const std::u16string& text) {
  std::string block((text.size() + 1) * 2, '\0');
  if (!text.empty()) std::memcpy(&block[0], text.data(), text.size() * 2);
  return block;
}

}  // namespace

bool OpenClipboard(void*) {
  std::lock_guard<std::mutex> g(board().lock);
  if (board().open || board().busy) return false;
  board().open = true;
  return true;
}

bool CloseClipboard() {
  std::lock_guard<std::mutex> g(board().lock);
  if (!board().open) return false;
  board().open = false;
  return true;
}

bool EmptyClipboard() {
  std::lock_guard<std::mutex> g(board().lock);
  if (!board().open) return false;
  board().formats.clear();
  // The desktop's text goes too (SDL has no empty clipboard: an empty text).
  if (desktopClipboard()) hostSetClipboardText("");
  return true;
}

bool SetClipboardData(uint32_t format, const void* data, size_t size) {
  std::lock_guard<std::mutex> g(board().lock);
  if (!board().open || (!data && size)) return false;
  const std::string block(static_cast<const char*>(data), size);
  board().formats[format] = block;
  if (desktopClipboard() && format == CF_TEXT) hostSetClipboardText(ansiToUtf8(narrowText(block)));
  if (desktopClipboard() && format == CF_UNICODETEXT) {
    const std::u16string text = wideText(block);
    hostSetClipboardText(ansiToUtf8(wideToAnsi(text)));
  }
  return true;
}

bool GetClipboardData(uint32_t format, std::string* data) {
  std::lock_guard<std::mutex> g(board().lock);
  if (!board().open) return false;
  // Text another program put on the desktop's clipboard comes first.
  std::string desktop;
  if ((format == CF_TEXT || format == CF_UNICODETEXT) && desktopClipboard() &&
      hostClipboardText(&desktop)) {
    if (data && format == CF_TEXT) *data = utf8ToAnsi(desktop) + '\0';
    if (data && format == CF_UNICODETEXT) *data = wideBlock(utf8ToWide(desktop));
    return true;
  }
  auto it = board().formats.find(format);
  if (it == board().formats.end()) return false;
  if (data) *data = it->second;
  return true;
}

namespace test {
void setClipboardBusy(bool busy) {
  std::lock_guard<std::mutex> g(board().lock);
  board().busy = busy;
}
}  // namespace test

}  // namespace platform
