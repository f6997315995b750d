// The key operations on the state flags and move directions that a
// character and a boat share, and the steppers' direction and facing.
#include "characters/move_keys.h"

#include <cmath>

#include "core/matrix34.h"
#include "core/quaternion.h"
#include "core/vector3.h"
#include "input/input_modes.h"
#include "input/input_services.h"
#include "input/input_system.h"
#include "objects/model.h"

using namespace move_keys;

namespace {

// Turns held keys into movement and facing. The key operations keep two words in step: flags
// remembers keys and modes, directions holds the resulting move bits, and direction() folds those
// bits into a value from 0 to 8. The free helpers turn that value into a vector, derive a turn
// from the camera and bring animation steps into world space. CollectedMotion gathers moves and
// turns until finishStep applies the rotation.
void setBits(uint32_t& word, uint32_t bits, bool on) {
  if (on) {
    word |= bits;
  } else {
    word &= ~bits;
  }
}

// Below this horizontal length a view direction is taken as vertical.
constexpr float kNoHeading = 1e-5f;

}  // namespace

void MoveKeys::refreshForward() {
  // Comparing two bools for inequality is an xor: auto-move with the key up gives forward, but
  // both together give none.
  const bool forward = ((flags & kForwardKey) != 0) != autoMove();
  setBits(directions, kDirForward, forward);
}

void MoveKeys::setMoveForward(bool held) {
  setBits(flags, kForwardKey, held);
  // Cleared before the refresh, or the held key and auto-move would cancel out. A release leaves
  // auto-move alone, which switchAutoMove depends on.
  if (held) flags &= ~kAutoMove;
  refreshForward();
}

void MoveKeys::setMoveBack(bool held) {
  setBits(flags, kBackKey, held);
  setBits(directions, kDirBack, held);
  if (held) {
    flags &= ~kAutoMove;
    // Dropping auto-move can change the forward bit, so the forward key's present state is applied
    // again; with that key up, kDirForward is cleared.
    setMoveForward((flags & kForwardKey) != 0);
  }
}

void MoveKeys::setMoveLeft(bool held) {
  setBits(flags, kLeftKey, held);
  setBits(directions, kDirLeft, held);
}

void MoveKeys::setMoveRight(bool held) {
  setBits(flags, kRightKey, held);
  setBits(directions, kDirRight, held);
}

void MoveKeys::resetFlags() {
  directions &= ~kDirAll;
  flags &= ~(kRun | kMoving | kAutoMove | kForwardKey | kBackKey | kLeftKey | kRightKey);
}

void MoveKeys::switchAutoMove(bool off) {
  if (off) {
    flags &= ~kAutoMove;
  } else {
    flags ^= kAutoMove;
  }
  // These releases follow the toggle because setMoveForward also refreshes the forward bit:
  // switching auto-move on leaves kDirForward set with no key held.
  setMoveForward(false);
  setMoveBack(false);
  setMoveLeft(false);
  setMoveRight(false);
}

bool MoveKeys::setCrouch(bool on) {
  if (crouch() == on) return false;
  setBits(flags, kCrouch, on);
  return true;
}

bool MoveKeys::setItem(bool on) {
  if (item() == on) return false;
  setBits(flags, kItem, on);
  return true;
}

bool MoveKeys::setRun(bool on) {
  // Compares the raw bit and not run(), which is kRun xor kRunToggle; with the toggle on, setting
  // kRun makes run() false.
  if (((flags & kRun) != 0) == on) return false;
  setBits(flags, kRun, on);
  refreshForward();
  return true;
}

void MoveKeys::flipRun() {
  flags ^= kRunToggle;
  refreshForward();
}

int32_t MoveKeys::direction() const {
  const bool forward = (directions & kDirForward) != 0;
  const bool back = (directions & kDirBack) != 0;
  const bool left = (directions & kDirLeft) != 0;
  const bool right = (directions & kDirRight) != 0;
  // 0 neither or both, 1 left only, 2 right only.
  const int side = left == right ? 0 : (left ? 1 : 2);
  static constexpr int32_t kTable[3][3] = {
      {0, 3, 4},  // neither or both of forward and back: none, left, right
      {1, 5, 6},  // forward only: fw, fw+left, fw+right
      {2, 7, 8},  // back only: bk, bk+left, bk+right
  };
  // Opposite keys cancel here as they do for the sides. Forward with left gives row 1, column 1,
  // which is direction 5.
  const int along = forward == back ? 0 : (forward ? 1 : 2);
  return kTable[along][side];
}

Vector3 controllerDirectionVector(const Quaternion& orientation, int32_t direction) {
  // Rows follow the numbering of direction(), with the x weight first: 5 is 0.707 along x and
  // -0.707 along z, so left is negative z.
  static constexpr float kWeights[9][2] = {
      {0.0f, 0.0f},       {1.0f, 0.0f},      {-1.0f, 0.0f},
      {0.0f, -1.0f},      {0.0f, 1.0f},      {0.707f, -0.707f},
      {0.707f, 0.707f},   {-0.707f, -0.707f}, {-0.707f, 0.707f}};
  if (direction <= 0 || direction > 8) return Vector3();
  const Matrix33 r = quaternionToMatrix3(orientation);
  Vector3 x = r.row[0];
  Vector3 z = r.row[2];
  Vector3 v = x.scaleVector3(kWeights[direction][0]);
  v.addVector3(z.scaleVector3(kWeights[direction][1]));
  // A NaN length fails the comparison and an infinite one the isfinite test, so the division
  // further down gets a positive, finite value.
  const float length = v.length();
  // A degenerate orientation has no direction to walk in.
  if (!(length > 0.0f) || !std::isfinite(length)) return Vector3();
  return v.scaleVector3(1.0f / length);
}

Quaternion cameraFacingDelta(const Matrix34& cameraPose, const Quaternion& orientation,
                             Model& model) {
  // Height is dropped before measuring, so a steep camera still gives a heading as long as its
  // horizontal part exceeds kNoHeading.
  Vector3 forward(-cameraPose.axes.row[2].x, 0.0f, -cameraPose.axes.row[2].z);
  const float length = forward.length();
  // A camera looking straight up or down gives no heading: no turn.
  if (!(length > kNoHeading) || !std::isfinite(length)) return Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
  forward.scaleVector3(1.0f / length);
  // Reached only with a valid heading, so a vertical camera leaves the model's facing alone as
  // well.
  model.faceDirection(forward);
  Matrix33 facing;
  facing.row[0] = forward;
  facing.row[1] = Vector3(0.0f, 1.0f, 0.0f);
  // This is row 0 cross row 1, which completes a right-handed basis: forward (1, 0, 0) gives (0,
  // 0, 1).
  facing.row[2] = Vector3(-forward.z, 0.0f, forward.x);
  const Quaternion q = Quaternion::fromMatrix(facing);
  // finishStep adds this difference back, which lands on q if the orientation has not changed and
  // no other delta was collected.
  return Quaternion(q.x - orientation.x, q.y - orientation.y, q.z - orientation.z,
                    q.w - orientation.w);
}

void CollectedMotion::accumulate(const Vector3& translation, const Quaternion& delta) {
  if (active) {
    move.addVector3(translation);
    rotationDelta.x += delta.x;
    rotationDelta.y += delta.y;
    rotationDelta.z += delta.z;
    rotationDelta.w += delta.w;
    return;
  }
  // halt and finishStep leave the old rotationDelta in place, so the first call of a step has to
  // overwrite it.
  move = translation;
  rotationDelta = delta;
  active = true;
}

void CollectedMotion::finishStep(Quaternion& orientation) {
  if (active) {
    orientation.x += rotationDelta.x;
    orientation.y += rotationDelta.y;
    orientation.z += rotationDelta.z;
    orientation.w += rotationDelta.w;
  }
  // Only the flag is cleared; move keeps its value until the next accumulate or halt.
  active = false;
}

KeyboardStep keyboardStepOf(const Model& model) {
  // The camera kind a camera mode decides, and the first-person one.
  constexpr int kModeCameraKind = 10;
  constexpr int kKeyboardCameraKind = 4;
  if (!(model.flags & Model::kMainCharacter)) return KeyboardStep::kNone;
  int kind = inputSceneCameraControlKind();
  if (kind < 0) return KeyboardStep::kWait;
  const int mode = inputCameraMode();
  if (kind == kModeCameraKind) kind = cameraKindOfMode(mode);
  return kind == kKeyboardCameraKind && pointerKindOfMode(mode) == 0 ? KeyboardStep::kStep
                                                                      : KeyboardStep::kNone;
}

Vector3 modelStepToWorld(const Model& model, const Vector3& translation) {
  const Matrix34& world = model.worldTransform();
  const Vector3& scale = model.scale();
  Vector3 moved;
  Vector3 x = world.axes.row[0];
  Vector3 y = world.axes.row[1];
  Vector3 z = world.axes.row[2];
  // A translation of 0.5 with a scale of 2 moves 1 along the world x axis. The model's position is
  // left out because this is a displacement, not a point.
  moved.addVector3(x.scaleVector3(scale.x * translation.x));
  moved.addVector3(y.scaleVector3(scale.y * translation.y));
  moved.addVector3(z.scaleVector3(scale.z * translation.z));
  return moved;
}

Quaternion takeControllerPose(Model& model, const Matrix34& pose, const TimeFrame& frame) {
  if ((model.flags & Model::kMainCharacter) && g_input) {
    Matrix34 basis(1.0f);
    // The basis comes from the model and not from the pose, so the rig follows whatever facing the
    // model has at this call.
    model.getFacingBasis(basis);
    g_input->cameraRig().alignTo(basis, frame);
  }
  return Quaternion::fromMatrix(pose.axes);
}
