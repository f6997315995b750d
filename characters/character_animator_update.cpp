// The character animator's fixed step: the route is planned, the wanted
// direction taken from the grid's path (or straight at the destination),
// and the state's work turns the model and sets the rules' movement; the
// animations the rules choose carry the model.
#include <algorithm>
#include <cmath>
#include <string>

#include "animation/animation_rules_state.h"
#include "characters/animator_support.h"
#include "characters/character.h"
#include "characters/character_animator.h"
#include "characters/character_settings.h"
#include "characters/controller_target.h"
#include "characters/fps_controller.h"
#include "characters/grid_object.h"
#include "characters/model_controller.h"
#include "core/game_time.h"
#include "objects/model.h"

namespace {

constexpr float kDegree = 0.017453292f;
// Below this the model takes the destination's facing at once.
constexpr float kSnapAngle = 0.08726647f;
// Compared with the angle before the turn, so the step that completes a turn is followed by one
// more that finds it done.
constexpr float kDoneAngle = 0.0001f;

// A zero vector comes back as zero rather than NaN; steer then finds no heading in it and keeps
// the current direction.
Vector3 normalized(Vector3 v) {
  const float length = v.length();
  if (length > 0.0f) v.scaleVector3(1.0f / length);
  return v;
}

}  // namespace

void CharacterAnimator::stopStepper() { m_character->stepper().halt(); }

// The order matters: planning may change the state and the grid, the path pose is read from the
// result, runState sets the control values, and chooseAnimations then acts on them.
bool CharacterAnimator::update(const TimeFrame& frame) {
  // A linked model moves with what it is linked to and shows the animation
  // state of the model it rides on.
  const ObjectHandle linked = m_model->link().target();
  if (!linked.isNull()) {
    GameObject* object = linked.get();
    if (object && object->objectType() == GameObjectType_MODEL) {
      auto* controller =
          dynamic_cast<ModelController*>(static_cast<Model*>(object)->controller());
      if (controller && controller->copyAnimationState(*m_rules)) m_rules->chooseAnimations();
    }
    // Returning before planning and before the state time advances leaves a walk in progress as it
    // was until the link ends.
    return true;
  }

  planRoute(frame);

  const Matrix34 current = m_model->worldTransform();
  Matrix34 path = current;
  const bool hasPath = getPathPose(path, current);
  if (m_state == CharacterAnimatorState_DISABLED ||
      m_state == CharacterAnimatorState_WAIT_COMMAND ||
      m_state == CharacterAnimatorState_SKIP_WALKING || !hasPath) {
    if (m_state == CharacterAnimatorState_ROTATE_AIM_POSE) {
      // A turn on request needs no route: the model's own place is used, so only the facing is
      // left to reach.
      path.t = current.t;
    } else {
      // Written directly rather than through setState, so no finished event is sent and the rule
      // length is not reduced. DISABLED and WAIT_COMMAND also pass to this state here.
      m_state = CharacterAnimatorState_SKIP_WALKING;
      m_stateTime = 0.0;
      return true;
    }
  }

  bool run = m_character->isRun();
  // The target may override the run setting. takeRun hands the change to the character, while the
  // local value already picks the gait and turn speeds of this step.
  if (m_target && m_target->updateRun(current, run)) m_character->takeRun(run);

  const CharacterSettings& settings = characterSettings();
  const Vector3 destinationAxis = path.axes.row[0];
  const Vector3 flatDestinationAxis(destinationAxis.x, 0.0f, destinationAxis.z);
  float distance = 0.0f;
  Vector3 wanted;
  Grid* grid = walkGrid(m_grid);
  if (grid && (grid->flags & Grid::kShown)) {
    distance = grid->steer(current.t);
    // At distance 0 there is no way left to follow, so the destination's facing becomes the wanted
    // direction.
    wanted = distance == 0.0f ? flatDestinationAxis : grid->moveDirection;
  } else {
    Vector3 offset(path.t.x - current.t.x, 0.0f, path.t.z - current.t.z);
    distance = offset.length();
    // Close to the destination the offset is too short to give a steady heading, so the
    // destination's facing replaces it.
    wanted = distance < settings.distanceClose ? flatDestinationAxis : offset;
  }
  wanted = normalized(wanted);

  m_rules->control.setStance(m_character->stance());
  if (m_flags & kLoaded) {
    m_flags &= ~kLoaded;
    // The start of the slide is not in the saved record. Taking the path's place for it makes a
    // slide resumed after a load go to the destination in one move.
    m_closeStart = path.t;
  }

  runState(frame, current, path, wanted, distance, run);

  m_rules->chooseAnimations();
  // Advanced last, so a state entered during this step did its first work at time 0.
  m_stateTime += frame.game().delta;
  return true;
}

// A state that has finished falls through to the next, so one step can pass several states. facing
// is the pose from the start of the step, so a second steer replaces the first turn instead of
// adding to it.
void CharacterAnimator::runState(const TimeFrame& frame, const Matrix34& current,
                                 const Matrix34& path, const Vector3& wanted, float distance,
                                 bool run) {
  const CharacterSettings& settings = characterSettings();
  AnimationRulesState& rules = *m_rules;
  AnimationControlState& control = rules.control;
  FpsController& stepper = m_character->stepper();
  const Vector3 facing = current.axes.row[0];
  const Vector3 destinationAxis = path.axes.row[0];
  const float stayTurn = run ? settings.angularStayRun : settings.angularStay;
  const float walkTurn = run ? settings.angularRun : settings.angularWalk;
  const int32_t gait = run ? AC_MOVEMENT_RUN : AC_MOVEMENT_WALK;
  Vector3 turned = facing;

  switch (m_state) {
    case CharacterAnimatorState_BEGIN_WALKING:
      stopStepper();
      control.setAction(AC_ACTION_NONE);
      if (distance < settings.distanceSkip) {
        // Too near to walk: this request still sends the before-finish event, then leads to
        // AIM_REACHED.
        setState(CharacterAnimatorState_ROTATE_FACE_AIM);
      } else {
        setState(CharacterAnimatorState_ROTATE_TO_AIM);
      }
      return;

    case CharacterAnimatorState_ROTATE_TO_AIM: {
      const float angle = steer(turned, facing, wanted, stayTurn, frame);
      stopStepper();
      // The turning animation gets its blend time first: with a blend of 0.2 the model does not
      // turn until the state time passes 0.2.
      if (rules.ruleBlend[0] < m_stateTime) m_model->faceDirection(turned);
      rules.setActive(true);
      // The setting is in degrees, the angle in radians. Once the angle is below it, walking
      // starts in the same step and corrects the rest on the way.
      if (std::fabs(angle) >= settings.firstAnglePrecision * kDegree) {
        control.setAction(AC_ACTION_NONE);
        control.setMovement(AC_MOVEMENT_ROTATE);
        control.setDirection(angle > 0.0f ? AC_DIRECTION_LEFT : AC_DIRECTION_RIGHT);
        return;
      }
      setState(CharacterAnimatorState_WALK_FAR);
    }
      [[fallthrough]];
    case CharacterAnimatorState_WALK_FAR:
      steer(turned, facing, wanted, walkTurn, frame);
      if (distance > settings.distanceNear) {
        rules.setActive(true);
        control.setAction(AC_ACTION_NONE);
        control.setMovement(gait);
        control.setDirection(AC_DIRECTION_FW);
        m_model->faceDirection(turned);
        return;
      }
      // Sends the before-finish event; a new route that returns the state to WALK_FAR makes this
      // happen again.
      setState(CharacterAnimatorState_WALK_NEAR);
      m_walkNearDirection = wanted;
      [[fallthrough]];
    case CharacterAnimatorState_WALK_NEAR: {
      m_walkNearDirection = wanted;
      // Near the end the walk may not carry the model past the destination.
      const float step = std::min(distance, stepper.move.length());
      // The old move's length had to be read before this line replaces it. With 0.5 stored and 0.3
      // left to go, the new move is 0.3 long in the wanted direction.
      stepper.move = wanted;
      stepper.move.scaleVector3(step);
      stepper.active = true;
      if (distance > settings.distanceClose) {
        steer(turned, facing, m_walkNearDirection, walkTurn, frame);
        m_model->faceDirection(turned);
        rules.setActive(true);
        control.setAction(AC_ACTION_NONE);
        control.setMovement(gait);
        control.setDirection(AC_DIRECTION_FW);
        return;
      }
      // Fixed once on entry, as the slide is interpolated from this point and not from the moving
      // model.
      m_closeStart = current.t;
      setState(CharacterAnimatorState_WALK_CLOSE);
    }
      [[fallthrough]];
    case CharacterAnimatorState_WALK_CLOSE: {
      rules.setActive(true);
      control.setAction(AC_ACTION_NONE);
      control.setMovement(AC_MOVEMENT_IDLE);
      control.setDirection(AC_DIRECTION_NONE);
      stepper.active = true;
      // Clears the walking move, so that the model stands still if there is no blend left to slide
      // through.
      stepper.move = Vector3();
      const float leadIn = rules.ruleBlend[0];
      if (leadIn != 0.0f && double(leadIn) > m_stateTime) {
        // Slides onto the destination while the idle animation blends in.
        const float h = std::min(std::max(float(m_stateTime / leadIn), 0.0f), 1.0f);
        // Keeps the model's present height; the slide is horizontal.
        const Vector3 goal(path.t.x, current.t.y, path.t.z);
        Vector3 point;
        point.lerpVector3(h, m_closeStart, goal);
        // The point is absolute, so the move is whatever separates the model from it now. With a
        // blend of 0.4 at time 0.1, h is 0.25 and the point lies a quarter of the way; on the
        // entry step h is 0 and the model stays put.
        stepper.move = point.subtract(current.t);
        return;
      }
      setState(CharacterAnimatorState_AIM_REACHED);
      return;
    }

    case CharacterAnimatorState_AIM_REACHED:
      stopStepper();
      setState(CharacterAnimatorState_ROTATE_DEST_DIRECTION);
      [[fallthrough]];
    case CharacterAnimatorState_ROTATE_DEST_DIRECTION:
    case CharacterAnimatorState_ROTATE_AIM_POSE: {
      stopStepper();
      const float angle = steer(turned, facing, destinationAxis, stayTurn, frame);
      const bool done = std::fabs(angle) < kDoneAngle;
      rules.setActive(true);
      control.setAction(AC_ACTION_NONE);
      control.setMovement(done ? AC_MOVEMENT_IDLE : AC_MOVEMENT_ROTATE);
      // Within this angle the turn, still limited by steer, is applied without waiting for the
      // blend, and the left or right value is not set again.
      if (std::fabs(angle) < kSnapAngle) {
        m_model->faceDirection(turned);
      } else {
        control.setDirection(angle > 0.0f ? AC_DIRECTION_LEFT : AC_DIRECTION_RIGHT);
        if (rules.ruleBlend[0] < m_stateTime) m_model->faceDirection(turned);
      }
      if (!done) return;
      setState(CharacterAnimatorState_EXECUTE_ACTION);
    }
      [[fallthrough]];
    case CharacterAnimatorState_EXECUTE_ACTION: {
      stopStepper();
      // Takes the destination's exact facing, removing the small angle that the done test allows.
      m_model->faceDirection(destinationAxis);
      const int32_t action = m_target ? m_target->getAction() : 0;
      if (action == ControllerTarget_DIRECT_WAYPOINT::kDirectAction) {
        // The model's direct control plays the waypoint's sequence; the
        // name is copied as the hand-over may replace the target.
        const std::string name = m_target->getName();
        // Idles the rules and deletes the grid before the hand-over, so the animator is at rest
        // when direct control begins.
        stop(CharacterAnimatorState_WAIT_COMMAND);
        m_model->setDirectControlTarget(name.c_str(), true);
        return;
      }
      rules.setActive(true);
      control.setMovement(AC_MOVEMENT_IDLE);
      control.setDirection(AC_DIRECTION_NONE);
      control.setAction(action);
      if (action != 0) {
        const float remaining = rules.ruleLength[0];
        // A length of 0 does not end the action by time; it then lasts until finishAction is
        // called from outside or another command replaces it. On the entry step the state time is
        // 0, so the action cannot end there.
        if (remaining != 0.0f && double(remaining) < m_stateTime) finishAction();
        return;
      }
      // With no action to play, both states are passed at once, and SKIP_WALKING sends the
      // finished event in this same step.
      setState(CharacterAnimatorState_UPDATE_ORIENTATION);
      setState(CharacterAnimatorState_SKIP_WALKING);
      return;
    }

    case CharacterAnimatorState_DONE: {
      const float remaining = rules.ruleLength[0];
      // After an early finishAction the rest of the animation may still play: ended at 1.0 of 3.0,
      // the length is cut to 2.0 and this state waits for it, as long as the rules keep that
      // length. A length of 0 moves on at once.
      if (!m_target || m_target->getAction() == 0 || remaining == 0.0f ||
          !(double(remaining) > m_stateTime)) {
        setState(CharacterAnimatorState_UPDATE_ORIENTATION);
      }
      return;
    }

    case CharacterAnimatorState_UPDATE_ORIENTATION:
      // The finished event of a walk with an action goes out here, one step after DONE has ended.
      setState(CharacterAnimatorState_SKIP_WALKING);
      return;

    default:
      return;
  }
}
