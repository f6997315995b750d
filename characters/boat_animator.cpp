// The boat animator: commands, the state change with its events, route
// planning on the grid object, the per-step swimming table and the record.
#include "characters/boat_animator.h"

#include <cmath>
#include <string>
#include <vector>

#include "characters/animator_support.h"
#include "characters/boat_control.h"
#include "characters/boat_settings.h"
#include "characters/character_animator.h"
#include "characters/controller_handlers.h"
#include "characters/grid_object.h"
#include "core/field_io.h"
#include "core/game_time.h"
#include "core/log.h"
#include "core/matrix34.h"
#include "core/matrix_fields.h"
#include "objects/model.h"

namespace {

// Takes a boat model to a commanded target and plays the target's action there. A go command
// stores the target and starts the states; each update then plans a route on the grid object,
// measures distance and heading, and lets the current state set the animation controls and drive
// the stepper. Most state changes pass through setState, which sends the script events and turns
// request values into real states, while stop, release and load write the state directly. Planning
// makes the grid when it is needed, and release removes it.
constexpr float kDegrees = 3.14159265f / 180.0f;
// The search distance of a boat's route.
constexpr float kSearchDistance = 50.0f;
// Boats float: cells are looked up this far above the positions.
constexpr float kHeightLift = 0.5f;

// Indexed by the state's value, so the entries must keep the order of the enum.
const char* const kBoatStateNames[BoatAnimatorState_COUNT] = {
    "Disabled",
    "Wait command",
    "Begin swimming",
    "Rotate 2 aim",
    "Swim",
    "SwimNear",
    "Aim position reached",
    "Rotate dest direction",
    "Execute action",
    "Done",
    "Skip swimming",
    "",
    "",
    "",
};

Vector3 horizontal(const Vector3& v) { return Vector3(v.x, 0.0f, v.z); }

// Unit length; a zero vector stays zero.
Vector3 unit(const Vector3& v) {
  const float length = v.length();
  // Written as a negation so that a NaN length also returns the default vector instead of being
  // divided by.
  if (!(length > 0.0f)) return Vector3();
  return Vector3(v.x / length, v.y / length, v.z / length);
}

const char* actionText(ControllerTarget* target) {
  if (!target) return "none";
  const char* name = animationControlName(AnimationControlKey::Action, target->getAction());
  // The result goes into a std::string, which must not be built from null, so an action without a
  // name becomes text.
  return name ? name : "unknown";
}

}  // namespace

const char* boatAnimatorStateName(int32_t state) {
  if (state < 0 || state >= BoatAnimatorState_COUNT) return "";
  return kBoatStateNames[state];
}

BoatAnimator::BoatAnimator(Model& model, BoatControl& controller)
    : m_model(model), m_controller(controller), m_rules(model) {}

BoatAnimator::~BoatAnimator() { release(); }

bool BoatAnimator::go(int32_t kind, const char* name, float nearDistance, float farDistance) {
  // The old target goes before the kind is looked at, so an invalid kind leaves the boat with no
  // target and its state unchanged.
  m_target.reset();
  m_flags &= ~kHasTarget;
  logAnimatorGo(m_model, name);
  const char* text = name ? name : "";
  switch (kind) {
    case ControllerTargetKind_NONE:
      break;
    case ControllerTargetKind_WAYPOINT:
      m_target = std::make_unique<ControllerTarget_WAYPOINT>(text);
      break;
    case ControllerTargetKind_FOLLOW:
      m_target = std::make_unique<ControllerTarget_FOLLOW>(text, nearDistance, farDistance);
      break;
    default:
      return logError("Invalid character animation go() function call.");
  }
  if (m_target) m_flags |= kHasTarget;
  // With kind NONE the state changes too, but update skips the state table while there is no
  // target.
  setState(BoatAnimatorState_BEGIN_SWIMMING);
  return true;
}

void BoatAnimator::stop(int32_t newState) {
  // The rules are active for the one choice that applies the idle controls, then inactive until a
  // state switches them on again.
  m_rules.setActive(true);
  m_rules.control.setAction(AC_ACTION_NONE);
  m_rules.control.setMovement(AC_MOVEMENT_IDLE);
  m_rules.control.setDirection(AC_DIRECTION_NONE);
  m_rules.chooseAnimations();
  m_rules.setActive(false);
  if (newState != m_state) m_stateTime = 0.0;
  // Written directly, not through setState, which itself calls stop on DONE; stopping therefore
  // sends no event of its own.
  m_state = newState;
}

void BoatAnimator::release() {
  removeWalkGrid(m_model, m_grid);
  // This test needs the target, so the target is dropped only afterwards. A boat that is already
  // waiting or disabled is not stopped again.
  if (m_target && m_state > BoatAnimatorState_WAIT_COMMAND) stop(BoatAnimatorState_WAIT_COMMAND);
  m_target.reset();
  m_flags &= ~kHasTarget;
  m_state = BoatAnimatorState_DISABLED;
}

void BoatAnimator::sendEvent(int32_t handler, const char* label, bool withAction) {
  std::vector<std::string> arguments{m_model.instanceName()};
  // The script gets the model name alone, or the model, target and action names. Without a target
  // the last two are both "none", which keeps the count at three.
  if (withAction) {
    arguments.emplace_back(m_target ? m_target->getName() : "none");
    arguments.emplace_back(actionText(m_target.get()));
  }
  sendControllerEvent(m_controller.handlerName(handler), label, arguments);
}

void BoatAnimator::setState(int32_t request) {
  // Asking for the current state neither repeats its event nor restarts its clock.
  if (request == m_state) return;
  int32_t next = request;
  switch (request) {
    case BoatAnimatorState_BEGIN_SWIMMING:
      // A new route planned during the first turn must not restart that turn, so the state and its
      // time carry on.
      if (m_state == BoatAnimatorState_ROTATE_TO_AIM) next = m_state;
      break;
    case BoatAnimatorState_SWIM:
      sendEvent(ControllerHandlers::kBeforeMoveDone, "BoatAnimator.onBeforeFinish", false);
      break;
    case BoatAnimatorState_DONE:
      sendEvent(ControllerHandlers::kMoveDone, "BoatAnimator.onFinished", false);
      // stop leaves WAIT_COMMAND behind, but next is still DONE and is stored below, which is what
      // makes update return false.
      stop(BoatAnimatorState_WAIT_COMMAND);
      break;
    case BoatAnimatorState_REACH_REQUEST:
      // A target close enough to skip swimming does not pass through SWIM, so the event is sent
      // here instead.
      sendEvent(ControllerHandlers::kBeforeMoveDone, "BoatAnimator.onBeforeFinish", false);
      next = BoatAnimatorState_AIM_REACHED;
      break;
    case BoatAnimatorState_AIM_REQUEST:
      // Turning in place starts only from DONE; in any other state the request changes nothing, so
      // it cannot interrupt a route.
      next = m_state == BoatAnimatorState_DONE ? BoatAnimatorState_ROTATE_AIM : m_state;
      break;
    default:
      break;
  }
  if (next != m_state) m_stateTime = 0.0;
  m_state = next;
}

// Needs a target: m_target is used without a test, and update checks it before the call.
void BoatAnimator::planRoute(const TimeFrame& frame) {
  Grid* grid = ensureWalkGrid(m_model, m_grid);
  if (!grid) return;
  Matrix34 current;
  m_model.copyWorldTransform(current);
  const Matrix34 aim = grid->aimPose;
  // Read before the target steps, so it describes the command as it stood when this update began.
  const bool pending = m_target->isPending();
  // Relies on the enum's order: the states between these two bounds are the ones under way, the
  // first turn and both swimming states.
  const bool idle = m_state <= BoatAnimatorState_BEGIN_SWIMMING ||
                    m_state >= BoatAnimatorState_AIM_REACHED;
  bool planned = false;
  Matrix34 destination = aim;
  if (m_target->step(frame, destination, current, aim, idle)) {
    Vector3 from = current.t;
    from.y += kHeightLift;
    destination.t.y += kHeightLift;
    const uint32_t start = grid->findCellNear(from);
    const uint32_t goal = grid->findCellUnder(from, destination.t);
    // A cell of 0 means none was found, and the path search runs only when both ends have one.
    if (start && goal && grid->findPath(start, goal, kSearchDistance)) {
      grid->startPath(destination);
      setState(BoatAnimatorState_BEGIN_SWIMMING);
      planned = true;
    }
  }
  // A fresh command that found no route would otherwise swim towards a
  // stale aim pose: the boat stops instead.
  if (pending && !planned) {
    stop(BoatAnimatorState_WAIT_COMMAND);
    return;
  }
  const bool force = !planned && m_state == BoatAnimatorState_ROTATE_AIM;
  if (m_target->getAimPose(grid->aimPose.axes, current, force)) {
    setState(BoatAnimatorState_AIM_REQUEST);
  }
}

void BoatAnimator::haltStepper() {
  m_rules.setActive(true);
  m_controller.stepper().halt();
}

bool BoatAnimator::update(const TimeFrame& frame) {
  BoatStepper& stepper = m_controller.stepper();
  // Cleared first, so an update without a target, or in the disabled state, leaves the stepper
  // inactive.
  stepper.active = false;
  if (m_target && m_state != BoatAnimatorState_DISABLED) {
    // Planning can change m_state, and everything below already works with the new state in the
    // same update.
    planRoute(frame);
    const BoatSettings& s = boatSettings();
    Matrix34 current;
    m_model.copyWorldTransform(current);
    Matrix34 path = current;
    Vector3 destinationAxis, facing = current.axes.row[0], wanted;
    float distance = 0.0f;
    if (m_state > BoatAnimatorState_WAIT_COMMAND) {
      // Without a route the path pose is the boat's own place: it arrives
      // where it is rather than heading for a stale pose.
      if (!walkPathPose(m_target.get(), m_grid, path)) path = current;
      destinationAxis = path.axes.row[0];
      Grid* grid = walkGrid(m_grid);
      if (grid && (grid->flags & Grid::kShown)) {
        distance = grid->steer(current.t);
        wanted = grid->moveDirection;
      } else {
        Vector3 toward = path.t;
        toward.subtract(current.t);
        toward = horizontal(toward);
        distance = toward.length();
        // Close to the goal the remaining offset is too short to give a steady heading, so the
        // boat lines up with the destination's axis instead.
        wanted = distance < s.distanceClose ? horizontal(destinationAxis) : toward;
      }
      wanted = unit(wanted);
    }
    m_rules.control.setStance(AC_STANCE_STAND);
    AnimationControlState& control = m_rules.control;
    Vector3 turned;
    switch (m_state) {
      case BoatAnimatorState_WAIT_COMMAND:
        haltStepper();
        control.setAction(AC_ACTION_NONE);
        break;
      case BoatAnimatorState_BEGIN_SWIMMING:
        haltStepper();
        control.setAction(AC_ACTION_NONE);
        control.setMovement(AC_MOVEMENT_IDLE);
        control.setDirection(AC_DIRECTION_NONE);
        // The switch has already been entered, so the new state first runs on the next update. The
        // reach request is stored as AIM_REACHED.
        setState(distance < s.distanceSkip ? BoatAnimatorState_REACH_REQUEST
                                           : BoatAnimatorState_ROTATE_TO_AIM);
        break;
      case BoatAnimatorState_ROTATE_TO_AIM: {
        m_rules.setActive(true);
        const float angle = CharacterAnimator::steer(turned, facing, wanted, 1.0f, frame);
        control.setAction(AC_ACTION_NONE);
        control.setMovement(AC_MOVEMENT_ROTATE);
        control.setDirection(angle > 0.0f ? AC_DIRECTION_LEFT : AC_DIRECTION_RIGHT);
        stepper.halt();
        stepper.turn(Vector3(0.0f, s.stayTorquePower, 0.0f), frame);
        // The settings are in degrees and the angle in radians: a precision of 10 would compare
        // against about 0.175.
        if (std::fabs(angle) < s.firstAnglePrecision * kDegrees) setState(BoatAnimatorState_SWIM);
        break;
      }
      case BoatAnimatorState_SWIM:
      case BoatAnimatorState_SWIM_NEAR: {
        m_rules.setActive(true);
        CharacterAnimator::steer(turned, facing, wanted, 1.0f, frame);
        const bool near = m_state == BoatAnimatorState_SWIM_NEAR;
        // Swimming has two legs. If distanceNear were 5 and distanceClose 1, a boat 4 away would
        // leave SWIM for SWIM_NEAR and push on with scaled power until it is 1 away or less.
        const float limit = near ? s.distanceClose : s.distanceNear;
        if (distance > limit) {
          control.setAction(AC_ACTION_NONE);
          control.setMovement(m_controller.isRun() ? AC_MOVEMENT_RUN : AC_MOVEMENT_WALK);
          control.setDirection(AC_DIRECTION_FW);
          const float power = near ? s.swimPower * s.swimNearPower : s.swimPower;
          stepper.moveForward(Vector3(wanted.x * power, wanted.y * power, wanted.z * power),
                              frame);
        } else {
          setState(near ? BoatAnimatorState_AIM_REACHED : BoatAnimatorState_SWIM_NEAR);
        }
        break;
      }
      case BoatAnimatorState_AIM_REACHED:
        m_rules.setActive(true);
        control.setAction(AC_ACTION_NONE);
        control.setMovement(AC_MOVEMENT_IDLE);
        control.setDirection(AC_DIRECTION_NONE);
        stepper.halt();
        setState(BoatAnimatorState_ROTATE_DEST);
        break;
      case BoatAnimatorState_ROTATE_DEST:
      case BoatAnimatorState_ROTATE_AIM: {
        haltStepper();
        const float angle = CharacterAnimator::steer(turned, facing, destinationAxis, 1.0f, frame);
        // Two tolerances act here. If stop were 2 degrees and final 10, an angle of 1 ends the
        // turn, 5 turns at once, and 30 turns only once the state time has passed ruleBlend[0].
        const bool stopped = std::fabs(angle) < s.stopAnglePrecision * kDegrees;
        const bool within = std::fabs(angle) < s.finalAnglePrecision * kDegrees;
        const int32_t side = angle > 0.0f ? AC_DIRECTION_LEFT : AC_DIRECTION_RIGHT;
        control.setAction(AC_ACTION_NONE);
        if (stopped) {
          control.setMovement(AC_MOVEMENT_IDLE);
        } else {
          control.setMovement(AC_MOVEMENT_ROTATE);
          control.setDirection(side);
        }
        if (!within) control.setDirection(side);
        if (stopped) {
          // ROTATE_AIM ends here as well, so a turn in place also runs the target's action and
          // sends the finishing events.
          setState(BoatAnimatorState_EXECUTE_ACTION);
        } else if (within || double(m_rules.ruleBlend[0]) < m_stateTime) {
          stepper.turn(Vector3(0.0f, s.stayTorquePower, 0.0f), frame);
        }
        break;
      }
      case BoatAnimatorState_EXECUTE_ACTION: {
        haltStepper();
        const int32_t action = m_target->getAction();
        control.setMovement(AC_MOVEMENT_IDLE);
        control.setDirection(AC_DIRECTION_NONE);
        control.setAction(action);
        if (action == AC_ACTION_NONE) {
          setState(BoatAnimatorState_SKIP_SWIMMING);
        } else {
          const double playTime = m_rules.ruleLength[0];
          // The state time counts from entering this state. A length of 0 does not end the action
          // here; it then lasts until finishAction is called or the state changes some other way.
          if (playTime != 0.0 && playTime < m_stateTime) finishAction();
        }
        break;
      }
      case BoatAnimatorState_SKIP_SWIMMING:
        m_rules.setActive(true);
        control.setMovement(AC_MOVEMENT_IDLE);
        control.setDirection(AC_DIRECTION_NONE);
        control.setAction(AC_ACTION_NONE);
        setState(BoatAnimatorState_DONE);
        break;
      default:
        break;
    }
  }
  m_rules.chooseAnimations();
  // Added after the switch, so a state entered in this update begins its first run with one delta
  // on its clock: 0 plus a delta of 0.02 gives 0.02.
  m_stateTime += frame.game().delta;
  return m_state != BoatAnimatorState_DONE;
}

bool BoatAnimator::finishAction() {
  // Only a running action can finish, so a second call returns false and sends no second event.
  if (m_state != BoatAnimatorState_EXECUTE_ACTION) return false;
  sendEvent(ControllerHandlers::kActionDone, "BoatAnimator.onBeforeFinish", true);
  setState(BoatAnimatorState_SKIP_SWIMMING);
  return true;
}

bool BoatAnimator::getEye(Matrix34& out) {
  if (m_state == BoatAnimatorState_DISABLED || !m_target) return false;
  // There is no eye while the boat idles, and out is left untouched whenever the result is false.
  if (m_rules.control.movement == AC_MOVEMENT_IDLE) return false;
  walkEye(m_model, m_grid, out);
  return true;
}

int32_t BoatAnimator::save(DataStream& stream) {
  return writeAnimatorRecord(stream, m_state, m_flags, m_target.get(), m_stateTime, m_grid, m_kept,
                             m_rules);
}

int32_t BoatAnimator::load(DataStream& stream) {
  // Removes the old grid before its handle is overwritten; a record that then fails to read leaves
  // the boat disabled and without a target.
  release();
  AnimatorRecord record;
  const std::string owner = std::string("Boat animator of [") + m_model.instanceName() + "]";
  const int32_t result = readAnimatorRecord(stream, BoatAnimatorState_COUNT, owner, record, m_rules);
  if (result < 0) return result;
  // Stored directly, because setState would send the state's events again and restart its clock.
  m_state = record.state;
  m_target = std::move(record.target);
  m_flags = m_target ? (record.flags | kHasTarget) : (record.flags & ~kHasTarget);
  m_stateTime = record.stateTime;
  // Only the saved value is taken over. The next planning looks it up and makes a new grid if it
  // names none.
  m_grid = ObjectHandle(record.grid);
  m_kept = record.vector;
  return result;
}
