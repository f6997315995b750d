// The input system's part in scene changes and saved games: flushing the
// devices, re-aligning the camera machinery with the scene camera, choosing
// who owns the mouse, and the input's section of a saved game.
#include "core/field_io.h"
#include "input/input_modes.h"
#include "input/input_services.h"
#include "input/input_system.h"

void InputSystem::flushDevices(const TimeFrame& frame) { m_devices.flushAll(frame); }

// Without a scene the controller and the filter's start pose are left alone, but the switch below
// still decides who owns the mouse.
void InputSystem::resetForScene(const TimeFrame& frame) {
  if (inputHasScene()) {
    if (InputModelController* controller = inputMainController()) controller->resetState();
    Matrix34 pose(1.0f);
    if (inputSceneCameraPose(pose)) m_filter.setStartPose(pose, false, frame);
  }
  CameraMotionAccumulator& camera = m_virtual.camera;
  InputVirtualPointer& pointer = m_virtual.pointer;
  // At most one of the two is enabled, and kind 5 turns both off. While the accumulator is
  // disabled, routeMotion returns early and no mouse motion reaches the filter or the rigs.
  switch (pointerKindOfMode(m_bridge.effectiveCameraMode())) {
    case 2:
    case 3:
      camera.enabled = 0;
      pointer.enabled = 1;
      break;
    case 5:
      camera.enabled = 0;
      pointer.enabled = 0;
      break;
    default:
      camera.enabled = 1;
      pointer.enabled = 0;
      break;
  }
}

void InputSystem::syncCameraRig(const TimeFrame& frame) {
  m_filter.clearMotion();
  m_rig.update(frame);
  Matrix34 pose(1.0f);
  if (inputHasScene() && inputSceneCameraPose(pose)) m_rig.alignTo(pose, frame);
  resetForScene(frame);
}

void InputSystem::flushAndReset(const TimeFrame& frame) {
  flushDevices(frame);
  syncCameraRig(frame);
  // This has to be explicit: routeMotion leaves a disabled accumulator's values in place, and they
  // would move the camera once it is enabled.
  m_virtual.camera.clear();
  m_virtual.buttons.clearTransient();
}

// Each part is written only if the ones before it succeeded. read takes the parts in the same
// order, so the two must change together.
int32_t InputSystem::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.add(m_rig.write(stream));
  if (w) w.add(m_fixedRig.write(stream));
  if (w) w.add(m_virtual.write(stream));
  return w.result();
}

int32_t InputSystem::read(DataStream& stream) {
  FieldReader r(stream);
  r.add(m_rig.read(stream));
  if (r) r.add(m_fixedRig.read(stream));
  if (r) r.add(m_virtual.read(stream));
  return r.result();
}
