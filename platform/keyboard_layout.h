// Keyboard layouts: loading a layout by its identifier (eight hexadecimal
// digits, as the configuration names them) and making it the active one.
// Implements the layouts of the program's languages (Bulgarian, Danish,
// German, US English, Spanish, French, Italian, Latvian, Polish, Portuguese
// (Brazil), Russian); it only records which one is active (no key mapping
// changes) and refuses any other identifier. Tests can make a layout fail.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A layout handle: the language id in both words, as for default layouts;
// 0 for none.
using HKL = uintptr_t;

constexpr uint32_t KLF_ACTIVATE = 0x1;

// The layout of the identifier, made active with KLF_ACTIVATE; 0 when the
// identifier names no known layout or the layout refuses to load.
HKL LoadKeyboardLayoutA(const char* id, uint32_t flags);
// The active layout (US English until another is activated).
HKL GetKeyboardLayout(uint32_t thread);

namespace test {
// Makes loading the layout of this identifier fail (true) or work again.
void setKeyboardLayoutFails(const std::string& id, bool fails);
// Every layout loads again and US English is active.
void resetKeyboardLayouts();
}  // namespace test

}  // namespace platform
