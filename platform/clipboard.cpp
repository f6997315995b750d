#include "platform/clipboard.h"

#include <map>
#include <mutex>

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
  return true;
}

bool SetClipboardData(uint32_t format, const void* data, size_t size) {
  std::lock_guard<std::mutex> g(board().lock);
  if (!board().open || (!data && size)) return false;
  board().formats[format] = std::string(static_cast<const char*>(data), size);
  return true;
}

bool GetClipboardData(uint32_t format, std::string* data) {
  std::lock_guard<std::mutex> g(board().lock);
  if (!board().open) return false;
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
