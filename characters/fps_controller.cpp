// The first-person stepper: the step's collected movement, the keyboard
// step under the first-person camera, footsteps, and its record.
#include "characters/fps_controller.h"

#include <cmath>
#include <cstring>

#include "characters/character.h"
#include "characters/character_animator.h"
#include "characters/move_keys.h"
#include "core/camera_modes.h"
#include "core/config_store.h"
#include "core/field_io.h"
#include "core/game_time.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "core/vector3.h"
#include "input/input_modes.h"
#include "input/input_services.h"
#include "input/input_system.h"
#include "input/pointer_camera_rig.h"
#include "objects/model.h"


// Works out how far and which way the character moves and turns in one step, and raises a footstep
// each time enough ground is covered. update asks keyboardStepOf what the step needs: a wait
// leaves the collected motion alone, a keyboard step has stepFromKeys overwrite it first, and
// finishStep then applies it. The distance toward the next footstep carries over from step to
// step, so footsteps follow ground covered rather than frame rate. save and load must list the
// same fields in the same order.
FpsController::FpsController(Character& owner) : m_owner(&owner) {
  if (g_config) {
    m_walkStep = g_config->readFloat("character", "fps_walk_step_length", m_walkStep);
    m_runStep = g_config->readFloat("character", "fps_run_step_length", m_runStep);
    m_crouchStep = g_config->readFloat("character", "fps_crouch_step_length", m_crouchStep);
  }
}

float FpsController::stanceFactor() const { return m_owner->isCrouch() ? 0.55f : 0.93f; }

void FpsController::stepFromKeys(const TimeFrame& frame) {
  Character& owner = *m_owner;
  Model& model = owner.model();
  active = true;
  // All zeros means no turn here, since this is a difference added to the orientation and not a
  // rotation of its own.
  rotationDelta = Quaternion(0.0f, 0.0f, 0.0f, 0.0f);

  // inputCameraMode answers Player while the application forces it.
  if (inputCameraMode() == CAMERA_MODE_GAME && g_input) {
    Matrix34 camera(1.0f);
    g_input->cameraRig().evaluate(camera, frame);
    rotationDelta = cameraFacingDelta(camera, owner.orientation(), model);
  }

  const Vector3 direction = owner.stepDirection();
  const float distance = owner.stepSpeed() * float(frame.game().delta);
  move = direction;
  move.scaleVector3(distance);

  const CharacterAnimator& animator = owner.animator();
  // Only the footsteps are skipped here: the move and the turn set above still stand, and the
  // distance does not count toward the next footstep.
  if (animator.state() != CharacterAnimatorState_DISABLED && animator.hasTarget()) return;
  const float stepLength =
      owner.isCrouch() ? m_crouchStep : (owner.isRun() ? m_runStep : m_walkStep);
  stepDistance += distance;
  if (!(stepDistance > stepLength)) return;
  // The excess is kept so that the rhythm stays even: with a step length of 1.0, a total of 1.05
  // raises a footstep and leaves 0.05.
  stepDistance -= stepLength;
  // The event takes the value from before the flip: 0 raises the left footstep and leaves 1, so
  // the next one is right.
  const uint8_t stepped = foot;
  foot = foot ? 0 : 1;
  // A long step (or a very short step length) does not pile up footsteps.
  if (stepDistance > stepLength) stepDistance = 0.0f;
  model.handleAnimationEvent(nullptr, kFootstepSource,
                             stepped == 0 ? "footstep=left" : "footstep=right", frame, false);
}

void FpsController::update(const TimeFrame& frame) {
  const KeyboardStep step = keyboardStepOf(m_owner->model());
  // During loading there is no scene camera: what was collected waits.
  if (step == KeyboardStep::kWait) return;
  if (step == KeyboardStep::kStep) stepFromKeys(frame);
  finishStep(m_owner->orientation());
}

int32_t FpsController::save(DataStream& stream) const {
  FieldWriter w(stream);
  w.flag8(active);
  writeVector3(w, move);
  w.f32(rotationDelta.x).f32(rotationDelta.y).f32(rotationDelta.z).f32(rotationDelta.w);
  const uint8_t padding[3] = {};
  // Together these make the 20-byte block of the record: 1 + 3 + 4 + 12.
  w.u8(jumpFlag).bytes(padding, 3).f32(verticalSpeed).bytes(kept, int32_t(sizeof(kept)));
  w.u8(foot);
  return w.result();
}

// Reads into locals and assigns members only once the whole record has passed, so a damaged one
// leaves the stepper as it was.
int32_t FpsController::load(DataStream& stream) {
  FieldReader r(stream);
  bool isActive = false;
  Vector3 moved;
  Quaternion delta;
  uint8_t jump = 0;
  uint8_t padding[3] = {};
  float vertical = 0.0f;
  uint8_t keptBytes[sizeof(kept)] = {};
  uint8_t lastFoot = 0;
  r.flag8(isActive);
  readVector3(r, moved);
  r.f32(delta.x).f32(delta.y).f32(delta.z).f32(delta.w);
  r.u8(jump).bytes(padding, 3).f32(vertical).bytes(keptBytes, int32_t(sizeof(keptBytes)));
  r.u8(lastFoot);
  // The move and the turn reach the orientation: they must be numbers.
  if (r && !(isFinite(moved) && isFinite(delta))) r.fail();
  if (!r) {
    logError("Stepper of [%s]: saved record is damaged", m_owner->model().instanceName());
    return r.result();
  }
  active = isActive;
  move = moved;
  rotationDelta = delta;
  jumpFlag = jump;
  verticalSpeed = vertical;
  std::memcpy(kept, keptBytes, sizeof(kept));
  // Folds any nonzero byte to 1, the only other value the toggle in stepFromKeys produces.
  foot = lastFoot ? 1 : 0;
  return r.result();
}
