// The boat stepper: what the boat collects in a fixed step, the keyboard
// step of the main character and its record.
#include "characters/boat_stepper.h"

#include <cmath>

#include "characters/boat_control.h"
#include "characters/move_keys.h"
#include "characters/quaternion_fields.h"
#include "core/field_io.h"
#include "core/game_time.h"
#include "core/matrix34.h"
#include "core/matrix_fields.h"
#include "core/vector3.h"
#include "input/input_modes.h"
#include "input/input_services.h"
#include "input/input_system.h"
#include "objects/model.h"

namespace {

// Works out the boat's fixed step: the keyboard step yields a turn vector, a travel vector and a
// rotation derived from the camera, and update() then works the collected rotation into the
// owner's orientation. Speed and direction are asked of the owner, whose derive() must already
// have seen the current keys.
Vector3 scaled(const Vector3& v, float s) { return Vector3(v.x * s, v.y * s, v.z * s); }

}  // namespace

// Replaces the vector instead of adding to it. Turn speed 2, a delta of 0.02 and the vector (0, 2,
// 0) give (0, 0.08, 0).
void BoatStepper::turn(const Vector3& vector, const TimeFrame& frame) {
  active = true;
  turnVector = scaled(vector, m_owner.turnSpeed() * float(frame.game().delta));
}

void BoatStepper::moveForward(const Vector3& vector, const TimeFrame& frame) {
  active = true;
  move = scaled(vector, m_owner.forwardSpeed() * float(frame.game().delta));
}

void BoatStepper::stepFromKeys(const TimeFrame& frame) {
  active = true;
  if (g_input) {
    Matrix34 camera(1.0f);
    g_input->cameraRig().evaluate(camera, frame);
    // Assigned, not combined, so it replaces a rotation collected earlier in the step; without an
    // input system that one stays.
    rotationDelta = cameraFacingDelta(camera, m_owner.orientation(), m_owner.model());
  }
  turn(Vector3(0.0f, 2.0f, 0.0f), frame);
  moveForward(m_owner.directionVector(), frame);
}

void BoatStepper::update(const TimeFrame& frame) {
  const KeyboardStep step = keyboardStepOf(m_owner.model());
  // Loading: no scene camera yet, and what was collected waits.
  if (step == KeyboardStep::kWait) return;
  if (step == KeyboardStep::kStep) stepFromKeys(frame);
  // Runs without a keyboard step too, so rotation handed in through moveLocal() still reaches the
  // orientation.
  Quaternion q = m_owner.orientation();
  finishStep(q);
  m_owner.setOrientation(q);
}

int32_t BoatStepper::save(DataStream& stream) const {
  FieldWriter w(stream);
  writeVector3(w, kept);
  w.flag8(active);
  writeVector3(w, move);
  writeQuaternion(w, rotationDelta);
  writeVector3(w, turnVector);
  return w.result();
}

int32_t BoatStepper::load(DataStream& stream) {
  FieldReader r(stream);
  Vector3 keptIn, moveIn, turnIn;
  Quaternion deltaIn;
  bool activeIn = false;
  readVector3(r, keptIn);
  r.flag8(activeIn);
  readVector3(r, moveIn);
  readQuaternion(r, deltaIn);
  readVector3(r, turnIn);
  const bool numbers =
      isFinite(keptIn) && isFinite(moveIn) && isFinite(turnIn) && isFinite(deltaIn);
  // Fails only a reader that is still good, so an earlier read error keeps its own result.
  if (r && !numbers) r.fail();
  if (!r) return r.result();
  kept = keptIn;
  active = activeIn;
  move = moveIn;
  rotationDelta = deltaIn;
  turnVector = turnIn;
  return r.result();
}
