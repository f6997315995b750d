#include "platform/keyboard_input.h"

#include <algorithm>
#include <atomic>

#include "platform/window.h"

namespace platform {
namespace {

std::atomic<bool> g_keys[256];

bool down(uint32_t vk) { return vk < 256 && g_keys[vk].load(); }

}  // namespace

int16_t GetKeyState(uint32_t virtualKey) { return down(virtualKey) ? int16_t(0x8000) : 0; }

int ToUnicodeEx(uint32_t vk, uint32_t, char16_t* out, int capacity) {
  if (!out || capacity < 1) return 0;
  if (const std::u16string* typed = dispatchedKeyText()) {
    const int n = int(std::min<size_t>(typed->size(), size_t(capacity)));
    for (int i = 0; i < n; ++i) out[i] = (*typed)[size_t(i)];
    return n;
  }
  const bool shift = down(VK_SHIFT);
  char16_t c = 0;
  if (vk >= 'A' && vk <= 'Z') {
    c = char16_t(shift ? vk : vk - 'A' + 'a');
  } else if (vk >= '0' && vk <= '9') {
    static const char16_t shifted[] = u")!@#$%^&*(";
    c = shift ? shifted[vk - '0'] : char16_t(vk);
  } else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB) {
    c = char16_t(vk);
  }
  if (!c) return 0;
  out[0] = c;
  return 1;
}

namespace test {
void setKeyDown(uint32_t virtualKey, bool isDown) {
  if (virtualKey < 256) g_keys[virtualKey].store(isDown);
}
}  // namespace test

}  // namespace platform
