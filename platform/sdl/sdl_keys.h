// The keys of the SDL backend as the window's key messages name them: the
// virtual key, the keyboard's scan code (set 1, as lParam and DirectInput
// carry it) and the extended-key bit.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace platform {
namespace sdl {

struct KeyName {
  uint32_t virtualKey = 0;  // 0: a key the engine does not know
  uint32_t scanCode = 0;
  bool extended = false;
};

// Letters take their virtual key from the layout's key symbol, as the
// desktop's layout names them; every other key from its position.
KeyName keyName(SDL_Scancode scancode, SDL_Keycode symbol);

}  // namespace sdl
}  // namespace platform
