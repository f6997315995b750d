// The movement state a walking controller keeps from the move, run,
// crouch and item buttons: the state-flag word, the combined move
// directions, and the key operations that do not depend on the kind of
// controller. The direction and facing helpers serve the steppers.
#pragma once

#include <cstdint>

#include "core/quaternion.h"
#include "core/vector3.h"

struct Matrix34;
struct TimeFrame;
class Model;

namespace move_keys {

// State flags.
constexpr uint32_t kRun = 1u << 0;
constexpr uint32_t kRunToggle = 1u << 1;
constexpr uint32_t kCrouch = 1u << 2;
constexpr uint32_t kMoving = 1u << 3;
constexpr uint32_t kAutoMove = 1u << 4;
constexpr uint32_t kForwardKey = 1u << 5;
constexpr uint32_t kBackKey = 1u << 6;
constexpr uint32_t kLeftKey = 1u << 7;
constexpr uint32_t kRightKey = 1u << 8;
constexpr uint32_t kItem = 1u << 20;

// Move directions.
constexpr uint32_t kDirForward = 1u << 1;
constexpr uint32_t kDirBack = 1u << 2;
constexpr uint32_t kDirLeft = 1u << 3;
constexpr uint32_t kDirRight = 1u << 4;
constexpr uint32_t kDirAll = kDirForward | kDirBack | kDirLeft | kDirRight;

}  // namespace move_keys

// The two words and the key operations on them. The caller derives its
// animation values after each operation.
struct MoveKeys {
  uint32_t flags = 0;
  uint32_t directions = 0;

  bool run() const { return ((flags ^ (flags >> 1)) & move_keys::kRun) != 0; }
  bool crouch() const { return (flags & move_keys::kCrouch) != 0; }
  bool item() const { return (flags & move_keys::kItem) != 0; }
  bool moving() const { return (flags & move_keys::kMoving) != 0; }
  bool autoMove() const { return (flags & move_keys::kAutoMove) != 0; }

  // The forward direction = the forward key xor auto-move.
  void refreshForward();
  void setMoveForward(bool held);
  // Held: the back key and direction set, auto-move cleared, then the
  // forward direction refreshed from the forward key's own state.
  void setMoveBack(bool held);
  void setMoveLeft(bool held);
  void setMoveRight(bool held);
  // Directions 1 to 4 cleared; run, moving, auto-move and the four keys
  // cleared (the run toggle, crouch and item stay).
  void resetFlags();
  // False: auto-move toggled; true: cleared. Then all four keys let go.
  void switchAutoMove(bool off);
  void flipCrouch() { flags ^= move_keys::kCrouch; }
  void flipItem() { flags ^= move_keys::kItem; }
  // False when unchanged.
  bool setCrouch(bool on);
  bool setItem(bool on);
  // False when the run bit is unchanged; else set and the forward direction
  // refreshed.
  bool setRun(bool on);
  // The run toggle flipped and the forward direction refreshed.
  void flipRun();
  // The animation direction (AC_DIRECTION value 0 to 8) of the directions.
  int32_t direction() const;
};

// The unit vector of an animation direction in the orientation's frame:
// a·x axis + b·z axis by the direction's weights, normalised; zero for none
// (or a value outside 1 to 8).
Vector3 controllerDirectionVector(const Quaternion& orientation, int32_t direction);
// The keyboard step's facing: forward = the negated camera z axis made
// horizontal and unit; the model faces it; the rotation with x = forward,
// y = up and z their horizontal perpendicular as a quaternion, minus the
// orientation component-wise. A vertical camera gives a zero delta.
Quaternion cameraFacingDelta(const Matrix34& cameraPose, const Quaternion& orientation,
                             Model& model);

// What a stepper collects during one fixed step: the world-space move, the
// rotation to add to the controller's orientation, and whether anything
// was collected.
struct CollectedMotion {
  // Adds to what was collected this step when active; otherwise replaces it
  // and becomes active.
  void accumulate(const Vector3& translation, const Quaternion& delta);
  // The animators stop the collected movement.
  void halt() {
    move = Vector3();
    active = false;
  }
  // The end of the step: when active the rotation is added to the
  // orientation (component-wise, not normalised again); active clears.
  void finishStep(Quaternion& orientation);

  Vector3 move;
  bool active = false;
  Quaternion rotationDelta{0.0f, 0.0f, 0.0f, 0.0f};
};

// Whether a stepper's step takes the held keys: only for the main
// character, whose step waits while there is no scene camera (loading),
// and whose keys move it under a keyboard camera (control kind 4; a camera
// of kind 10 takes the kind of the camera mode) in a pointer-free mode.
enum class KeyboardStep { kNone, kWait, kStep };
KeyboardStep keyboardStepOf(const Model& model);

// A step of the model's own space (an animation's root motion) in the
// world: scaled by the model's scale and turned by its axes.
Vector3 modelStepToWorld(const Model& model, const Vector3& translation);
// A controller takes a new pose: the main character's camera rig looks
// along the model's facing; the answer is the pose's rotation.
Quaternion takeControllerPose(Model& model, const Matrix34& pose, const TimeFrame& frame);
