// Keyboard layouts of the platform layer.
#include "platform/keyboard_layout.h"

#include <mutex>
#include <set>

#include "platform/text.h"

namespace platform {

namespace {

constexpr HKL kUsEnglish = 0x04090409;

const char* const kKnownLayouts[] = {"00000402", "00000406", "00000407", "00000409",
                                     "00000c0a", "0000040c", "00000410", "00000426",
                                     "00000415", "00000416", "00000419"};

struct LayoutState {
  std::mutex lock;
  HKL active = kUsEnglish;
  std::set<std::string> failing;  // lower-case identifiers
};

LayoutState& state() {
  static LayoutState s;
  return s;
}

}  // namespace

HKL LoadKeyboardLayoutA(const char* id, uint32_t flags) {
  if (!id) return 0;
  std::string key = lowerAnsi(id);
  LayoutState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  for (const char* known : kKnownLayouts) {
    if (key != known) continue;
    if (s.failing.count(key)) return 0;
    HKL language = std::stoul(key, nullptr, 16) & 0xFFFF;
    HKL layout = (language << 16) | language;
    if (flags & KLF_ACTIVATE) s.active = layout;
    return layout;
  }
  return 0;
}

HKL GetKeyboardLayout(uint32_t) {
  LayoutState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.active;
}

namespace test {

void setKeyboardLayoutFails(const std::string& id, bool fails) {
  LayoutState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (fails)
    s.failing.insert(lowerAnsi(id));
  else
    s.failing.erase(lowerAnsi(id));
}

void resetKeyboardLayouts() {
  LayoutState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failing.clear();
  s.active = kUsEnglish;
}

}  // namespace test

}  // namespace platform
