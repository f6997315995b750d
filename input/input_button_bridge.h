// The input system's answers to the virtual buttons: the effective camera
// mode and the main character's controller through the input's services,
// the 2D interface through its hook, ALT+F4 through the main window and the
// script engine, and the pointer motion filter that the move buttons steer
// in the free observer camera.
#pragma once

#include <cstdint>

#include "core/game_time.h"
#include "input/input_button_services.h"

class InputInterfaceHook;
class InputWindowService;
class PointerMotionFilter;

class InputButtonBridge : public InputButtonServices {
 public:
  InputButtonBridge(InputInterfaceHook& hook, PointerMotionFilter& filter)
      : m_hook(hook), m_filter(filter) {}

  void setWindow(InputWindowService* window) { m_window = window; }
  // The frame whose transitions are being handled: the filter stamps the
  // move keys with its time.
  void setFrame(const TimeFrame& frame) { m_frame = frame; }

  // Observer (the application's first mode) while no application is
  // connected.
  int effectiveCameraMode() const override;
  bool interfaceTakesKey(uint32_t id, bool down, const TimeFrame& frame) override;
  int mouseLockCounter() const override;
  // The window closes and "system_event_exit_alt_f4" runs at once.
  void exitAltF4() override;
  int sceneCameraControlKind() const override;
  void controllerSetMove(uint32_t direction, bool pressed) override;
  void controllerSetRun(bool on) override;
  void controllerFlipRun() override;
  void controllerAutomove(bool stop) override;
  void controllerJump() override;
  void filterSetMoveKey(uint32_t keyBit, bool down) override;
  void filterSetFast(bool on) override;

 private:
  InputInterfaceHook& m_hook;
  PointerMotionFilter& m_filter;
  InputWindowService* m_window = nullptr;
  TimeFrame m_frame;
};
