// The seam between DirectInput's joystick devices and the real backend's
// joysticks: the SDL backend lists the game controllers and joysticks it
// finds and, each time a joystick device is polled, hands over every change
// of their axes, hats and buttons as a record of the standard joystick state
// (the offset of the input and its value). The headless backend has none.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class JoystickSource {
 public:
  struct Joystick {
    int id = -1;  // the source's own, stable while it is attached
    std::string name;
    uint32_t axes = 0;
    uint32_t buttons = 0;
    uint32_t hats = 0;
  };
  // (joystick id, offset in the standard joystick state, value): axes and
  // sliders as signed positions (-32768 .. 32767, 0 at rest), hats as
  // hundredths of a degree clockwise from north (0xFFFFFFFF centred),
  // buttons with bit 7 set while down.
  using Sink = std::function<void(int id, uint32_t offset, uint32_t data)>;

  virtual ~JoystickSource() = default;
  virtual std::vector<Joystick> attached() = 0;
  // Reads every joystick once; the changes since the last read go to `sink`.
  virtual void poll(const Sink& sink) = 0;
};

namespace test {
// A joystick that exists only in SDL (no device behind it), for tests of
// the SDL backend: a game controller (sticks, triggers, its buttons) or a
// plain joystick of that many axes, buttons and hats. Its index for the
// calls below, or -1 when SDL cannot make it.
int attachVirtualJoystick(bool gameController, int axes, int buttons, int hats);
void detachVirtualJoysticks();
void setVirtualJoystickAxis(int joystick, int axis, int16_t value);
void setVirtualJoystickButton(int joystick, int button, bool down);
void setVirtualJoystickHat(int joystick, int hat, uint8_t value);
}  // namespace test

}  // namespace platform
