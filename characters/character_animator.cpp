// The character animator's commands, its state change with the requests it
// maps, the script events it sends, the eye and path poses and the steering
// that the boat animator shares.
#include "characters/character_animator.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "animation/animation_rules_state.h"
#include "characters/animator_support.h"
#include "characters/character.h"
#include "characters/controller_target.h"
#include "characters/grid_object.h"
#include "core/debug_switches.h"
#include "core/game_time.h"
#include "core/log.h"
#include "objects/model.h"

namespace {

// Indexed by the state value, so the order must follow the enum. The two empty entries keep values
// 14 and 15 inside the table.
const char* const kStateNames[CharacterAnimatorState_COUNT] = {
    "Disabled",
    "Wait command",
    "Begin walking",
    "Rotate 2 aim",
    "Walk far",
    "Walk near",
    "Walk close",
    "Aim position reached",
    "Rotate dest direction",
    "Execute action",
    "Done",
    "Skip walking",
    "update Orientation",
    "Rotate face aim",
    "",
    "",
};

// The heading of a horizontal unit direction, kept within the half turn.
float heading(const Vector3& v) {
  // Heading 0 points along -z and grows towards +x: (0, 0, -1) gives 0 and (1, 0, 0) gives
  // 1.57075. steer turns the angle back into a vector with sin and -cos, so both places must keep
  // the same convention.
  float h;
  if (v.z == 0.0f) {
    h = v.x > 0.0f ? 1.57075f : -1.57075f;
  } else {
    h = -std::atan2(-v.x, -v.z);
  }
  // atan2 already stays within pi, so these folds touch only values just past 3.1415: 3.14155
  // becomes -3.14145.
  if (h > 3.1415f) h -= 6.283f;
  if (h < -3.1415f) h += 6.283f;
  return h;
}

// A vector with no horizontal part has length 0, and 0 times infinity gives NaN. steer looks for
// that NaN instead of testing the length.
Vector3 horizontalUnit(const Vector3& v) {
  Vector3 h(v.x, 0.0f, v.z);
  return h.scaleVector3(1.0f / h.length());
}

bool holdsNaN(const Vector3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

}  // namespace

const char* characterAnimatorStateName(int32_t state) {
  if (state < 0 || state >= CharacterAnimatorState_COUNT) return "";
  return kStateNames[state];
}

// The model and the character are held by plain pointer and not owned. The model must outlive the
// animator, as the destructor still reaches it through release.
CharacterAnimator::CharacterAnimator(Model& model, Character& character)
    : m_model(&model),
      m_character(&character),
      m_rules(std::make_unique<AnimationRulesState>(model)) {}

CharacterAnimator::~CharacterAnimator() { release(); }

// The old target is dropped before the kind is looked at, so an unknown kind returns false with no
// target left and the state unchanged. A walking kind only stores its target and requests
// BEGIN_WALKING; the route is planned by the next update of an unlinked model.
bool CharacterAnimator::go(int32_t kind, const char* name, float nearDistance,
                           float farDistance, bool random) {
  const bool hadTarget = m_target != nullptr;
  m_target.reset();
  if (!name) name = "";
  logAnimatorGo(*m_model, name);
  switch (kind) {
    case ControllerTargetKind_NONE:
      if (hadTarget && m_state != CharacterAnimatorState_DISABLED &&
          m_state != CharacterAnimatorState_WAIT_COMMAND &&
          m_state != CharacterAnimatorState_SKIP_WALKING) {
        stop(CharacterAnimatorState_WAIT_COMMAND);
      }
      // Covers the cases where stop was not called; after stop the state is already WAIT_COMMAND
      // and this returns at once.
      setState(CharacterAnimatorState_WAIT_COMMAND);
      deleteGrid();
      return true;
    case ControllerTargetKind_WAYPOINT:
      m_target = std::make_unique<ControllerTarget_WAYPOINT>(name);
      deleteGrid();
      break;
    case ControllerTargetKind_TRAJECTORY:
      m_target = std::make_unique<ControllerTarget_TRAJECTORY>(name, random);
      deleteGrid();
      break;
    case ControllerTargetKind_DIRECT_WAYPOINT:
      m_target = std::make_unique<ControllerTarget_DIRECT_WAYPOINT>(name);
      deleteGrid();
      break;
    case ControllerTargetKind_FOLLOW:
      // A follower keeps its grid object and with it the route it walks.
      m_target = std::make_unique<ControllerTarget_FOLLOW>(name, nearDistance, farDistance);
      break;
    default:
      logError("Invalid character animation go() function call.");
      return false;
  }
  setState(CharacterAnimatorState_BEGIN_WALKING);
  return true;
}

// Idles the rules only when the model was turning, walking or acting; from the three resting
// states just the state and the grid change. The target is kept, and go or release drops it.
void CharacterAnimator::stop(int32_t newState) {
  if (m_state != CharacterAnimatorState_DISABLED &&
      m_state != CharacterAnimatorState_WAIT_COMMAND &&
      m_state != CharacterAnimatorState_SKIP_WALKING) {
    AnimationRulesState& rules = *m_rules;
    rules.setActive(true);
    rules.control.setAction(AC_ACTION_NONE);
    rules.control.setMovement(AC_MOVEMENT_IDLE);
    rules.control.setDirection(AC_DIRECTION_NONE);
    // Chosen here because stop is also reached from outside update, where no later
    // chooseAnimations call would apply the idle values.
    rules.chooseAnimations();
    rules.setActive(false);
  }
  setState(newState);
  deleteGrid();
}

void CharacterAnimator::release() {
  deleteGrid();
  if (m_state != CharacterAnimatorState_DISABLED &&
      m_state != CharacterAnimatorState_WAIT_COMMAND &&
      m_state != CharacterAnimatorState_SKIP_WALKING) {
    // Must come before the change to DISABLED, since stop idles the rules only while the state
    // still shows a busy model.
    stop(CharacterAnimatorState_WAIT_COMMAND);
  }
  m_target.reset();
  setState(CharacterAnimatorState_DISABLED);
}

void CharacterAnimator::deleteGrid() { removeWalkGrid(*m_model, m_grid); }

// A requested state is first mapped, sending its event if it has one, and only then compared again
// and stored. A request that maps to the present state leaves the state time running.
void CharacterAnimator::setState(int32_t newState) {
  if (newState == m_state) return;
  int32_t mapped = newState;
  switch (newState) {
    case CharacterAnimatorState_BEGIN_WALKING:
      // A new route while turning or walking goes on turning or walking.
      if (m_state == CharacterAnimatorState_ROTATE_TO_AIM) {
        mapped = CharacterAnimatorState_ROTATE_TO_AIM;
      } else if (m_state == CharacterAnimatorState_WALK_FAR ||
                 m_state == CharacterAnimatorState_WALK_NEAR) {
        // Going back from WALK_NEAR to WALK_FAR means that nearing the new destination sends the
        // before-finish event again.
        mapped = CharacterAnimatorState_WALK_FAR;
      }
      break;
    case CharacterAnimatorState_WALK_NEAR:
      sendEvent(1, "CharacterAnimator.onBeforeFinish");
      break;
    case CharacterAnimatorState_SKIP_WALKING:
      sendEvent(0, "CharacterAnimator.onFinished");
      // stop calls setState again with WAIT_COMMAND, which stores that state and zeroes the state
      // time. Here mapped is still SKIP_WALKING, so the code below moves on to it. The target
      // stays and can still ask for a facing.
      stop(CharacterAnimatorState_WAIT_COMMAND);
      break;
    case CharacterAnimatorState_ROTATE_FACE_AIM:
      sendEvent(1, "CharacterAnimator.onBeforeFinish");
      // An arrival without a walk sends the same event as WALK_NEAR and joins the normal course at
      // AIM_REACHED, so the request value itself is not stored.
      mapped = CharacterAnimatorState_AIM_REACHED;
      break;
    case CharacterAnimatorState_AIM_POSE_REQUEST:
      // Only a model resting in SKIP_WALKING starts to turn on a facing request. In another state
      // the request maps to that state and ends at the test below.
      mapped = m_state == CharacterAnimatorState_SKIP_WALKING
                   ? int32_t(CharacterAnimatorState_ROTATE_AIM_POSE)
                   : m_state;
      break;
    default:
      break;
  }
  if (mapped == m_state) return;
  if (debugSwitch(DEBUG_CHARACTER_ANIMATOR_LOG)) {
    logInfo("Character [%s] animator :  (%s)->(%s)", m_model->instanceName(),
            characterAnimatorStateName(m_state), characterAnimatorStateName(mapped));
  }
  float& remaining = m_rules->ruleLength[0];
  // The rule's length counts from the start of a state, so the time already spent is taken off
  // before the clock restarts: 2.0 left after 0.5 in the old state becomes 1.5, and an overrun
  // becomes 0.
  remaining = std::max(0.0f, float(double(remaining) - m_stateTime));
  m_stateTime = 0.0;
  m_state = mapped;
}

void CharacterAnimator::sendEvent(int32_t index, const char* label) {
  sendControllerEvent(m_character->handlerName(index), label, {m_model->instanceName()});
}

void CharacterAnimator::sendActionDone() {
  std::string targetName = "none";
  std::string actionName = "none";
  if (m_target) {
    targetName = m_target->getName();
    const char* name = animationControlName(AnimationControlKey::Action, m_target->getAction());
    actionName = name ? name : "unknown";
  }
  sendControllerEvent(m_character->handlerName(2), "CharacterAnimator.onBeforeFinish",
                      {m_model->instanceName(), targetName, actionName});
}

// The state test lets the event go out once per action, whether the time ran out in runState or a
// caller ended the action early. The event precedes the state change.
bool CharacterAnimator::finishAction() {
  if (m_state != CharacterAnimatorState_EXECUTE_ACTION) return false;
  sendActionDone();
  setState(CharacterAnimatorState_DONE);
  return true;
}

bool CharacterAnimator::getPathPose(Matrix34& out, const Matrix34& current) {
  (void)current;
  return walkPathPose(m_target.get(), m_grid, out);
}

bool CharacterAnimator::getEye(Matrix34& out) {
  if (m_state == CharacterAnimatorState_DISABLED || !m_target) return false;
  // While the rules stand idle, as during the final slide, no eye pose is given and out is left
  // untouched.
  if (m_rules->control.movement == AC_MOVEMENT_IDLE) return false;
  walkEye(*m_model, m_grid, out);
  return true;
}

// Both directions become headings, the difference is cut to this frame's limit and the sum is
// turned back into a unit vector. With turn speed 2 and delta 0.1, a difference of 1.0 turns by
// 0.2 and returns 1.0, so callers see the angle as it was before the step.
float CharacterAnimator::steer(Vector3& out, const Vector3& current, const Vector3& desired,
                               float turnSpeed, const TimeFrame& frame) {
  const Vector3 from = horizontalUnit(current);
  const Vector3 to = horizontalUnit(desired);
  // With no wanted heading the direction is kept, and the result 0 reads as already aligned.
  if (holdsNaN(to)) {
    out = current;
    return 0.0f;
  }
  // A current direction without a heading (a degenerate pose) takes the
  // desired one at once rather than spreading NaN into the model's pose.
  if (holdsNaN(from)) {
    out = to;
    return 0.0f;
  }
  const float start = heading(from);
  float diff = heading(to) - start;
  // Picks the shorter way round: from 3.0 to -3.0 the difference -6.0 becomes about 0.283.
  if (diff > 3.1415927f) diff -= 6.2831855f;
  if (diff < -3.1415927f) diff += 6.2831855f;
  const float limit = std::fabs(float(double(turnSpeed) * frame.game().delta));
  const float step = std::min(std::max(diff, -limit), limit);
  const float n = start + step;
  out = horizontalUnit(Vector3(std::sin(n), 0.0f, -std::cos(n)));
  return diff;
}
