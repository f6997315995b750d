// What the virtual buttons ask of the program around them: the effective
// game camera mode, the 2D interface (its first look at every transition and
// its mouse-event lock), the ALT+F4 request, the scene camera's control kind,
// and the main character's controller and the pointer motion filter that a
// few buttons drive. The input system implements it; the defaults answer as
// a program with no window, interface, scene or main character would.
#pragma once

#include <cstdint>

struct TimeFrame;

class InputButtonServices {
 public:
  virtual ~InputButtonServices() = default;

  // Player (11) while the application forces it, else its camera mode.
  virtual int effectiveCameraMode() const { return 0; }

  // True when the interface consumes the transition (its text input or its
  // mouse-button handling).
  virtual bool interfaceTakesKey(uint32_t id, bool down, const TimeFrame& frame) {
    return false;
  }
  // While above 0 the handler names are held back.
  virtual int mouseLockCounter() const { return 0; }

  // Marks the main window as closing and runs "system_event_exit_alt_f4".
  virtual void exitAltF4() {}

  // The control kind of the current scene camera; -1 without one.
  virtual int sceneCameraControlKind() const { return -1; }

  // The main character's controller; nothing happens without one.
  // `direction` is BTN_FORWARD, BTN_BACK, BTN_LEFT or BTN_RIGHT.
  virtual void controllerSetMove(uint32_t direction, bool pressed) {}
  virtual void controllerSetRun(bool on) {}
  virtual void controllerFlipRun() {}
  // True ends the automatic movement, false toggles it; both release the
  // four move keys.
  virtual void controllerAutomove(bool stop) {}
  virtual void controllerJump() {}

  // The pointer motion filter: a move key bit (0x100 forward, 0x200 back,
  // 0x400 left, 0x800 right) and the fast bit.
  virtual void filterSetMoveKey(uint32_t keyBit, bool down) {}
  virtual void filterSetFast(bool on) {}
};
