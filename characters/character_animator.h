// The character animator: the walking state machine of a character. Given a
// controller target it plans a route through a grid object of its own, turns
// the model towards it, lets the walk and run animations chosen by the
// animation-control rules carry the model, slides it onto the destination,
// turns to the destination's direction and plays the arrival action. The
// state change and commands are in character_animator.cpp, route planning
// in character_animator_plan.cpp, the step in character_animator_update.cpp
// and the record in character_animator_save.cpp.
#pragma once

#include <cstdint>
#include <memory>

#include "core/matrix34.h"
#include "objects/object_handle.h"

class AnimationRulesState;
class Character;
class ControllerTarget;
class DataStream;
class Model;
struct TimeFrame;

// The values are saved; the log names are in characterAnimatorStateName.
enum CharacterAnimatorState : int32_t {
  CharacterAnimatorState_DISABLED = 0,
  CharacterAnimatorState_WAIT_COMMAND = 1,
  CharacterAnimatorState_BEGIN_WALKING = 2,
  CharacterAnimatorState_ROTATE_TO_AIM = 3,
  CharacterAnimatorState_WALK_FAR = 4,
  CharacterAnimatorState_WALK_NEAR = 5,
  CharacterAnimatorState_WALK_CLOSE = 6,
  CharacterAnimatorState_AIM_REACHED = 7,
  CharacterAnimatorState_ROTATE_DEST_DIRECTION = 8,
  CharacterAnimatorState_EXECUTE_ACTION = 9,
  CharacterAnimatorState_DONE = 10,
  CharacterAnimatorState_SKIP_WALKING = 11,
  CharacterAnimatorState_UPDATE_ORIENTATION = 12,
  // Requests only: never stored.
  CharacterAnimatorState_ROTATE_FACE_AIM = 13,
  CharacterAnimatorState_AIM_POSE_REQUEST = 14,
  CharacterAnimatorState_ROTATE_AIM_POSE = 15,
  CharacterAnimatorState_COUNT = 16,
};

// The log text of a state; empty for 14 and 15 and for values outside the
// table.
const char* characterAnimatorStateName(int32_t state);

class CharacterAnimator {
 public:
  // Flag word bits.
  static constexpr uint32_t kHasTarget = 0x0400;
  static constexpr uint32_t kLoaded = 0x8000;

  CharacterAnimator(Model& model, Character& character);
  // Releases (grid object and target) and frees the rules state.
  ~CharacterAnimator();
  CharacterAnimator(const CharacterAnimator&) = delete;
  CharacterAnimator& operator=(const CharacterAnimator&) = delete;

  // Starts a command: kind 0 stays, 1 a waypoint, 4 a follow target, 5 a
  // trajectory, 6 a direct waypoint. False for any other kind.
  bool go(int32_t kind, const char* name, float nearDistance, float farDistance, bool random);
  // Idles the rules (when walking) and deletes the grid object.
  void stop(int32_t newState);
  // Grid object and target deleted; the state becomes 0.
  void release();
  // Once per fixed step.
  bool update(const TimeFrame& frame);
  // In "Execute action": the action-done event and state 10.
  bool finishAction();
  bool getEye(Matrix34& out);
  bool getPathPose(Matrix34& out, const Matrix34& current);

  int32_t state() const { return m_state; }
  bool hasTarget() const { return m_target != nullptr; }
  ControllerTarget* target() const { return m_target.get(); }
  AnimationRulesState& rules() { return *m_rules; }
  uint32_t flags() const { return m_flags; }
  double stateTime() const { return m_stateTime; }
  ObjectHandle grid() const { return m_grid; }
  const Vector3& walkNearDirection() const { return m_walkNearDirection; }

  // Bytes written or read, or a negative error.
  int32_t save(DataStream& stream);
  int32_t load(DataStream& stream);

  // Turns `current` towards `desired` about the vertical by at most turn
  // speed x the frame's game-clock delta; `out` is the new direction and
  // the result the remaining angle before the turn.
  static float steer(Vector3& out, const Vector3& current, const Vector3& desired,
                     float turnSpeed, const TimeFrame& frame);

  // State change with the request mapping (public for the owner's tests).
  void setState(int32_t newState);

 private:
  void planRoute(const TimeFrame& frame);
  void sendEvent(int32_t index, const char* label);
  void sendActionDone();
  void deleteGrid();
  // The update's per-state work, with the states that pass on at once run
  // in the same update.
  void runState(const TimeFrame& frame, const Matrix34& current, const Matrix34& path,
                const Vector3& wanted, float distance, bool run);
  void stopStepper();

  Model* m_model;
  Character* m_character;
  std::unique_ptr<ControllerTarget> m_target;
  int32_t m_state = CharacterAnimatorState_DISABLED;
  double m_stateTime = 0.0;
  ObjectHandle m_grid;
  Vector3 m_walkNearDirection;
  Vector3 m_closeStart;
  std::unique_ptr<AnimationRulesState> m_rules;
  uint32_t m_flags = 0;
};
