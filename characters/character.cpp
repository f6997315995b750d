// The character controller: construction, the derived animation values, the
// key and state operations, the commands handed to the animator, and the
// stepper's speed and direction. The record is in character_save.cpp.
#include "characters/character.h"

#include "animation/animation_rules_state.h"
#include "characters/character_animator.h"
#include "core/game_time.h"
#include "core/log.h"
#include "core/matrix34.h"
#include "input/input_system.h"
#include "objects/model.h"

namespace {

// Speed table defaults: forward or back, then sideways, for walk, walk
// crouched, run and run crouched. Entry 8 has none.
constexpr float kDefaultSpeeds[Character::kSavedSpeeds] = {2.5f, 0.4f, 2.5f, 0.4f,
                                                           5.0f, 0.8f, 5.0f, 0.8f};

}  // namespace

// The animator must be built before resetFlags(), which derives into its rules. The derive() after
// it is needed because the directions are cleared only then.
Character::Character(Model& model) : ModelController(model) {
  m_orientation = Quaternion::fromMatrix(model.worldTransform().axes);
  m_stepper = std::make_unique<FpsController>(*this);
  m_animator = std::make_unique<CharacterAnimator>(model, *this);
  m_handlers.clear();
  for (int32_t i = 0; i < kSavedSpeeds; ++i) speeds[i] = kDefaultSpeeds[i];
  resetFlags();
  m_keys.directions = 0;
  derive();
  m_eyeHeight = -1.0f;
}

Character::~Character() {
  // SKIP_WALKING counts as at rest here, next to DISABLED and WAIT_COMMAND; a walk in another
  // state is stopped before the teardown.
  const int32_t state = m_animator->state();
  if (state != CharacterAnimatorState_DISABLED && state != CharacterAnimatorState_WAIT_COMMAND &&
      state != CharacterAnimatorState_SKIP_WALKING) {
    logError("Stop character [%s] target before destructor call", m_model->instanceName());
    m_animator->stop(CharacterAnimatorState_WAIT_COMMAND);
  }
  // The stepper is already gone when release() runs, so nothing reached from release() may use it.
  m_stepper.reset();
  m_animator->release();
  m_animator.reset();
}

// Item wins over crouch when both bits are set.
int32_t Character::stance() const {
  if (m_keys.item()) return AC_STANCE_STAND_ITEM;
  return m_keys.crouch() ? AC_STANCE_CROUCH : AC_STANCE_STAND;
}

// Keeps the moving bit equal to "the keys give a direction"; stepSpeed() and applyMovement() rely
// on that bit instead of working out the direction again.
void Character::derive() {
  AnimationRulesState& rules = m_animator->rules();
  const int32_t direction = m_keys.direction();
  rules.control.setDirection(direction);
  if (direction != AC_DIRECTION_NONE) {
    m_keys.flags |= kMoving;
    rules.control.setMovement(m_keys.run() ? AC_MOVEMENT_RUN : AC_MOVEMENT_WALK);
  } else {
    m_keys.flags &= ~kMoving;
    rules.control.setMovement(AC_MOVEMENT_IDLE);
  }
  // Comes last because the choice has to see the direction and movement set above.
  rules.chooseAnimations();
}

// Uses the moving bit left by the last derive(), so it updates walk against run without touching
// the direction.
void Character::applyMovement() {
  AnimationRulesState& rules = m_animator->rules();
  if (m_keys.moving()) {
    rules.control.setMovement(m_keys.run() ? AC_MOVEMENT_RUN : AC_MOVEMENT_WALK);
  } else {
    rules.control.setMovement(AC_MOVEMENT_IDLE);
  }
}

void Character::applyStance() { m_animator->rules().control.setStance(stance()); }

// Returns 0 unless the moving bit is set, even if the rules still hold a direction.
float Character::stepSpeed() const {
  if (!m_keys.moving()) return 0.0f;
  // Each gait has a pair of entries: walk 0, walk crouched 2, run 4, run crouched 6. The highest
  // pair reads entries 6 and 7, the last of the defaults.
  const int32_t index = (m_keys.run() ? 4 : 0) + (m_keys.crouch() ? 2 : 0);
  const float along = speeds[index];
  const float side = speeds[index + 1];
  switch (m_animator->rules().control.direction) {
    case AC_DIRECTION_FW:
    case AC_DIRECTION_BK:
      return along;
    case AC_DIRECTION_LEFT:
    case AC_DIRECTION_RIGHT:
      return side;
    case AC_DIRECTION_FW_LEFT:
    case AC_DIRECTION_FW_RIGHT:
    case AC_DIRECTION_BK_LEFT:
    case AC_DIRECTION_BK_RIGHT:
      // Diagonals blend the pair, weighted towards the slower sideways speed: walking at the
      // defaults gives 0.4 x 2.5 + 0.6 x 0.4 = 1.24, running 2.48.
      return 0.4f * along + 0.6f * side;
    default:
      return 0.0f;
  }
}

Vector3 Character::stepDirection() const {
  return controllerDirectionVector(m_orientation, m_animator->rules().control.direction);
}

// The animator goes first, so motion it hands to the stepper is used in the same step. While the
// model is linked the stepper does not run, and the result is true in either case.
bool Character::update(const TimeFrame& frame) {
  m_animator->update(frame);
  if (m_model->link().target().isNull()) m_stepper->update(frame);
  return true;
}

// The step is only collected, in world space; the stepper deals with it in its update.
void Character::moveLocal(const Vector3& translation, const Quaternion& rotation) {
  m_stepper->accumulate(modelStepToWorld(*m_model, translation), rotation);
}

void Character::setTransform(const Matrix34& transform, const TimeFrame& frame) {
  m_orientation = takeControllerPose(*m_model, transform, frame);
}

void Character::getRotation(Matrix33& out) { out = quaternionToMatrix3(m_orientation); }

// DISABLED makes hasTarget() false even while the animator still holds a target.
void Character::stop() { m_animator->stop(CharacterAnimatorState_DISABLED); }

// A character at rest keeps its state, so a disabled one is not moved to waiting; stopNow() does
// that without asking.
void Character::cancelMove() {
  const int32_t state = m_animator->state();
  if (state != CharacterAnimatorState_DISABLED && state != CharacterAnimatorState_WAIT_COMMAND &&
      state != CharacterAnimatorState_SKIP_WALKING) {
    m_animator->stop(CharacterAnimatorState_WAIT_COMMAND);
  }
}

bool Character::copyAnimationState(AnimationRulesState& state) {
  m_animator->rules().copyControlState(state);
  return true;
}

bool Character::setRulesMap(const char* name) {
  return m_animator->rules().bindRulesMap(name ? name : "");
}

bool Character::hasTarget() {
  return m_animator->state() != CharacterAnimatorState_DISABLED && m_animator->hasTarget();
}

// The directions are cleared after resetFlags() has derived, hence the second derive(). The
// negative eye height makes the next getEyeHeight() measure again.
void Character::resetState() {
  resetFlags();
  m_keys.directions = 0;
  derive();
  m_eyeHeight = -1.0f;
}

void Character::stopNow() { m_animator->stop(CharacterAnimatorState_WAIT_COMMAND); }

bool Character::setEvent(const char* event, const char* handler) {
  return m_handlers.setEvent(event, handler);
}

// The name is checked but not passed on, so it does not choose which action ends.
bool Character::finishAction(const char* action) {
  checkActionName(action);
  return m_animator->finishAction();
}

std::string Character::getState(const char* attribute) {
  return controllerStateText(m_animator->rules(), attribute, kUnsupportedStateMessage);
}

bool Character::getEye(Matrix34& out) { return m_animator->getEye(out); }

// Kind 0 with no name gives the animator nothing to walk to. As in the commands below, the
// handlers are cleared after go(), so events for a new command must be set after it.
bool Character::stay() {
  m_animator->go(0, nullptr, 0.0f, 0.0f, false);
  m_handlers.clear();
  return true;
}

// Kind 6 is the direct walk and 1 the ordinary one. The handlers are lost even when go() refuses.
bool Character::go2waypoint(const char* waypoint, bool direct) {
  const bool started = m_animator->go(direct ? 6 : 1, waypoint, 0.0f, 0.0f, false);
  m_handlers.clear();
  return started;
}

bool Character::follow2model(const char* model, float nearDistance, float farDistance) {
  const bool started = m_animator->go(4, model, nearDistance, farDistance, false);
  m_handlers.clear();
  return started;
}

bool Character::go2trajectory(const char* waypoint, bool random) {
  const bool started = m_animator->go(5, waypoint, 0.0f, 0.0f, random);
  m_handlers.clear();
  return started;
}

// The stance factor is applied on return and not cached, so a change of stance needs no new
// measurement.
float Character::getEyeHeight(bool refresh) {
  if (m_eyeHeight < 0.0f || refresh) m_eyeHeight = m_model->getEyeHeight(false);
  return m_eyeHeight * m_stepper->stanceFactor();
}

void Character::getCameraPose(Matrix34& camera) {
  camera.t.addVector3(m_model->worldTransform().t);
}

void Character::resetFlags() {
  m_keys.resetFlags();
  derive();
}

void Character::setMoveForward(bool held) {
  m_keys.setMoveForward(held);
  derive();
}

void Character::setMoveBack(bool held) {
  m_keys.setMoveBack(held);
  derive();
}

void Character::setMoveLeft(bool held) {
  m_keys.setMoveLeft(held);
  derive();
}

void Character::setMoveRight(bool held) {
  m_keys.setMoveRight(held);
  derive();
}

// The stance is set before derive() because derive() ends by choosing animations, which must see
// the new stance. The other crouch and item operations keep this order.
void Character::flipCrouch() {
  m_keys.flipCrouch();
  applyStance();
  derive();
}

void Character::flipItem() {
  m_keys.flipItem();
  applyStance();
  derive();
}

// A false from the key state ends the call early, leaving the rules and the chosen animations
// alone.
void Character::setCrouch(bool on) {
  if (!m_keys.setCrouch(on)) return;
  applyStance();
  derive();
}

void Character::setItem(bool on) {
  if (!m_keys.setItem(on)) return;
  applyStance();
  derive();
}

// Brings the run bit back in line with the toggle bit.
void Character::refreshRun() { setRun((m_keys.flags & kRunToggle) != 0); }

void Character::setRun(bool on) {
  if (!m_keys.setRun(on)) return;
  applyMovement();
  derive();
}

// Sets running outright and drops the toggle, so a later refreshRun() reads the toggle as off and
// asks for walking, even after takeRun(true).
void Character::takeRun(bool run) {
  m_keys.flags &= ~kRunToggle;
  if (run) {
    m_keys.flags |= kRun;
  } else {
    m_keys.flags &= ~kRun;
  }
  // Needed because the run bit was written directly here and not through the key state's own
  // setRun().
  m_keys.refreshForward();
  applyMovement();
  derive();
}

void Character::flipRun() {
  m_keys.flipRun();
  applyMovement();
  derive();
}

void Character::switchAutoMove(bool off) {
  m_keys.switchAutoMove(off);
  derive();
}

void Character::jump() { m_stepper->jump(); }
