#include "input/input_system.h"

#include "core/log.h"
#include "input/input_modes.h"
#include "input/input_services.h"

InputSystem* g_input = nullptr;

namespace {

// The clocks as they stand, deltas untouched.
TimeFrame snapshot() {
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime, -1.0);
  return frame;
}

}  // namespace

InputSystem::InputSystem() : m_bridge(m_hook, m_filter) {
  m_devices.setSinks(
      InputDeviceSinks{&m_virtual.buttons, &m_virtual.pointer, &m_virtual.camera});
  m_virtual.buttons.setServices(&m_bridge);
  m_virtual.pointer.setServices(nullptr, m_limitItems);
}

InputSystem::~InputSystem() {
  // The smoothers complain when they still hold stages at destruction.
  m_rig.release();
  m_fixedRig.release();
  m_virtual.buttons.setServices(nullptr);
}

void InputSystem::setWindow(InputWindowService* window) {
  m_window = window;
  m_devices.setWindow(window);
  m_bridge.setWindow(window);
  m_virtual.pointer.setServices(window, m_limitItems);
}

void InputSystem::setLimitItems(PointerLimitItems* items) {
  m_limitItems = items;
  m_virtual.pointer.setServices(m_window, items);
}

void InputSystem::setItemRegistry(PointerLimitItemRegistry* registry) {
  m_placement.setRegistry(registry);
  setLimitItems(&m_placement);
}

bool InputSystem::start() {
  m_flags |= kStarted;
  const TimeFrame frame = snapshot();
  // A stop freed the rigs' stages; without them the rigs could not turn.
  m_rig.resizeStages();
  m_fixedRig.resizeStages();
  if (!m_devices.create()) return false;
  if (!m_virtual.buttons.init()) return false;
  m_filter.placeAt(3.0f, 0.0f, frame);
  return true;
}

void InputSystem::stop() {
  m_rig.release();
  m_fixedRig.release();
  m_devices.releaseAll();
  m_flags &= ~kStarted;
}

void InputSystem::setLocked(bool lock) {
  if (lock == locked()) return;
  if (lock) {
    logSystem(">>>>>>>>>>>>>>>>>>>>>>>>>>> Inputs Locked");
    m_flags |= kLocked;
    return;
  }
  // What was pressed during the lock is read now, while the bit still
  // drops it.
  const TimeFrame frame = snapshot();
  m_bridge.setFrame(frame);
  m_devices.update(frame, true);
  logSystem(">>>>>>>>>>>>>>>>>>>>>>>>>>> Inputs Unlocked");
  m_flags &= ~kLocked;
}

void InputSystem::update(const TimeFrame& frame) {
  m_bridge.setFrame(frame);
  m_devices.update(frame, locked());
  m_virtual.buttons.update(frame);
  m_virtual.pointer.followSystemCursor();
  routeMotion(frame);
}

void InputSystem::routeMotion(const TimeFrame& frame) {
  CameraMotionAccumulator& camera = m_virtual.camera;
  // A disabled accumulator keeps its values for when it is enabled again.
  if (!camera.enabled) return;
  const float dx = camera.dx;
  const float dy = -camera.dy;
  const float dz = camera.dz;
  camera.clear();

  const int mode = m_bridge.effectiveCameraMode();
  const int kind = cameraKindOfMode(mode);
  // Only the kinds that may move the controller look for it: this runs
  // every frame, moved or not.
  InputModelController* controller = nullptr;
  if (kind >= 3 && kind <= 6 && motionMayReachController(mode)) {
    controller = inputMainController();
  }
  switch (kind) {
    case 2:
      m_filter.addMotion(dx, dy, frame);
      m_filter.addZoom(dz, frame);
      break;
    case 3:
      if (controller) controller->pointerMotion(dx, dy, dz);
      break;
    case 4:
      m_rig.turn(dx, dy, frame);
      if (controller) controller->pointerMotion(dx, dy, dz);
      break;
    case 5:
      if (controller && controller->getType() == InputModelController::kPosition) {
        controller->pointerMotion(dx, dy, dz);
      }
      break;
    case 6:
      m_fixedRig.turn(dx, dy, frame);
      if (controller) controller->pointerMotion(dx, dy, dz);
      break;
    default:
      break;
  }
}
