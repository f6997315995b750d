// The swimming state machine of a boat: a target, a grid object for the
// route, the animation-control rules whose animations carry the boat, and
// the boat stepper's forward motion and turning. It never moves or turns
// the model itself and accepts only waypoint and follow targets.
#pragma once

#include <cstdint>
#include <memory>

#include "animation/animation_rules_state.h"
#include "characters/controller_target.h"
#include "core/vector3.h"
#include "objects/object_handle.h"

class BoatControl;
class DataStream;
class Grid;
class Model;
struct Matrix34;
struct TimeFrame;

enum BoatAnimatorState : int32_t {
  BoatAnimatorState_DISABLED = 0,
  BoatAnimatorState_WAIT_COMMAND = 1,
  BoatAnimatorState_BEGIN_SWIMMING = 2,
  BoatAnimatorState_ROTATE_TO_AIM = 3,
  BoatAnimatorState_SWIM = 4,
  BoatAnimatorState_SWIM_NEAR = 5,
  BoatAnimatorState_AIM_REACHED = 6,
  BoatAnimatorState_ROTATE_DEST = 7,
  BoatAnimatorState_EXECUTE_ACTION = 8,
  BoatAnimatorState_DONE = 9,
  BoatAnimatorState_SKIP_SWIMMING = 10,
  // Requests: 11 becomes 6, 12 becomes 13 from 9.
  BoatAnimatorState_REACH_REQUEST = 11,
  BoatAnimatorState_AIM_REQUEST = 12,
  BoatAnimatorState_ROTATE_AIM = 13,
  BoatAnimatorState_COUNT = 14,
};

// The state's name ("Disabled" ... "Skip swimming"); empty for the states
// without one and for values outside 0..13.
const char* boatAnimatorStateName(int32_t state);

class BoatAnimator {
 public:
  static constexpr uint32_t kHasTarget = 0x0400;

  BoatAnimator(Model& model, BoatControl& controller);
  ~BoatAnimator();
  BoatAnimator(const BoatAnimator&) = delete;
  BoatAnimator& operator=(const BoatAnimator&) = delete;

  // Kind 1 a waypoint, 4 a follow target, 0 nothing; any other kind is
  // refused. The grid object stays.
  bool go(int32_t kind, const char* name, float nearDistance, float farDistance);
  // The rules let go of every movement; then the state is set as given.
  void stop(int32_t newState);
  // The grid object, the target and the walk let go; state 0.
  void release();
  // Once per fixed step; false once the swim is done.
  bool update(const TimeFrame& frame);
  // Ends the arrival action in progress; true only then.
  bool finishAction();
  bool getEye(Matrix34& out);

  int32_t state() const { return m_state; }
  double stateTime() const { return m_stateTime; }
  bool hasTarget() const { return m_target != nullptr; }
  ControllerTarget* target() const { return m_target.get(); }
  ObjectHandle grid() const { return m_grid; }
  uint32_t flags() const { return m_flags; }
  AnimationRulesState& rules() { return m_rules; }

  // i32 state, u32 flags, the target when flagged, f64 state time, u32 grid
  // handle, the kept vector, the rules. Loading releases first; a state
  // outside 0..13 or any damage fails with a negative result, logged.
  int32_t save(DataStream& stream);
  int32_t load(DataStream& stream);

 private:
  void setState(int32_t request);
  void planRoute(const TimeFrame& frame);
  void sendEvent(int32_t handler, const char* label, bool withAction);
  // Rules on and the stepper halted.
  void haltStepper();

  Model& m_model;
  BoatControl& m_controller;
  std::unique_ptr<ControllerTarget> m_target;
  int32_t m_state = BoatAnimatorState_DISABLED;
  double m_stateTime = 0.0;
  ObjectHandle m_grid;
  Vector3 m_kept;
  AnimationRulesState m_rules;
  uint32_t m_flags = 0;
};
