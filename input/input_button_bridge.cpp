/*
 * Carries the virtual buttons' requests to the interface hook, the window, the script engine, the
 * main character's controller and the pointer motion filter. The controller is looked up anew for
 * each request, and without one the request does nothing, so no pointer to it is kept here.
 * setFrame must come before a frame's transitions are dispatched, because the move keys are
 * stamped from the stored copy.
 */
#include "input/input_button_bridge.h"

#include "core/camera_modes.h"
#include "input/input_interface_hook.h"
#include "input/input_services.h"
#include "input/input_virtual_buttons.h"
#include "input/input_window_service.h"
#include "input/pointer_motion_filter.h"
#include "script/script_engine.h"

int InputButtonBridge::effectiveCameraMode() const {
  const int mode = inputCameraMode();
  return mode < 0 ? CAMERA_MODE_OBSERVER : mode;
}

bool InputButtonBridge::interfaceTakesKey(uint32_t id, bool down, const TimeFrame& frame) {
  return m_hook.takesKey(id, down, frame);
}

int InputButtonBridge::mouseLockCounter() const { return m_hook.mouseLockCounter(); }

void InputButtonBridge::exitAltF4() {
  // Window and script engine are each optional. The window is marked first, so the script function
  // runs with the mark already in place.
  if (m_window) m_window->markClosing();
  if (g_scriptEngine) g_scriptEngine->runFunction("system_event_exit_alt_f4");
}

int InputButtonBridge::sceneCameraControlKind() const { return inputSceneCameraControlKind(); }

void InputButtonBridge::controllerSetMove(uint32_t direction, bool pressed) {
  InputModelController* controller = inputMainController();
  if (!controller) return;
  switch (direction) {
    case BTN_FORWARD:
      controller->setMoveForward(pressed);
      break;
    case BTN_BACK:
      controller->setMoveBack(pressed);
      break;
    case BTN_LEFT:
      controller->setMoveLeft(pressed);
      break;
    case BTN_RIGHT:
      controller->setMoveRight(pressed);
      break;
    default:
      break;
  }
}

void InputButtonBridge::controllerSetRun(bool on) {
  if (InputModelController* controller = inputMainController()) controller->setRun(on);
}

void InputButtonBridge::controllerFlipRun() {
  if (InputModelController* controller = inputMainController()) controller->flipRun();
}

void InputButtonBridge::controllerAutomove(bool stop) {
  // stopAutomove passes true, the automove button false.
  if (InputModelController* controller = inputMainController()) controller->switchAutoMove(stop);
}

void InputButtonBridge::controllerJump() {
  if (InputModelController* controller = inputMainController()) controller->jump();
}

void InputButtonBridge::filterSetMoveKey(uint32_t keyBit, bool down) {
  // keyBit is one of the four bits from directionOf, 0x100 to 0x800.
  m_filter.setMoveKey(keyBit, down, m_frame);
}

void InputButtonBridge::filterSetFast(bool on) { m_filter.setFast(on); }
