// The boat control: construction and destruction, the operations of the
// controller interface, the boat's derive and speeds, and its record.
#include "characters/boat_control.h"

#include <cmath>

#include "characters/quaternion_fields.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/matrix34.h"
#include "input/input_system.h"
#include "objects/model.h"

namespace {

// Brings two sources of motion together for one boat: key bits, which derive() turns into a
// direction and a movement on the animator's rules, and commands, which go straight to the
// animator. Each update runs the animator first and then, for an unlinked boat, the stepper, which
// writes the turned orientation back here. The speed functions read the direction from the rules
// and not from the keys, so a change of key bits shows there only after derive(). The record is
// read back in the order it was written, nested records included.
constexpr int32_t kSavedSpeeds = 8;

}  // namespace

// The animator has to exist before resetFlags(), because derive() writes into its rules.
BoatControl::BoatControl(Model& model) : ModelController(model) {
  m_orientation = Quaternion::fromMatrix(model.worldTransform().axes);
  m_stepper = std::make_unique<BoatStepper>(*this);
  m_animator = std::make_unique<BoatAnimator>(model, *this);
  m_handlers.clear();
  // A negative height means not measured yet; the first getEyeHeight() then asks the model.
  m_eyeHeight = -1.0f;
  // Entries 0 and 2 are the ones the boat reads, in forwardSpeed() and turnSpeed().
  speeds[0] = 2.0f;
  speeds[2] = 2.0f;
  BoatControl::resetFlags();
  m_keys.directions = 0;
  derive();
}

BoatControl::~BoatControl() {
  // Both DISABLED (0) and WAIT_COMMAND (1) count as at rest; a target in a higher state is still
  // being served and is stopped first.
  if (m_animator->hasTarget() && m_animator->state() > BoatAnimatorState_WAIT_COMMAND) {
    logError("Stop boat [%s] target before destructor call", m_model->instanceName());
    m_animator->stop(BoatAnimatorState_WAIT_COMMAND);
  }
  // Done in the body, while m_handlers still exists: left to member destruction, m_handlers would
  // go first, being declared last.
  m_animator->release();
  m_animator.reset();
  m_stepper.reset();
}

// The animator's result is dropped, so this returns true even after the swim is done. A linked
// boat still runs its animator, but its orientation is not stepped.
bool BoatControl::update(const TimeFrame& frame) {
  m_animator->update(frame);
  if (m_model->link().target().isNull()) m_stepper->update(frame);
  return true;
}

// Nothing moves here: the step is turned into world space and waits in the stepper until its next
// update.
void BoatControl::moveLocal(const Vector3& translation, const Quaternion& rotation) {
  m_stepper->accumulate(modelStepToWorld(*m_model, translation), rotation);
}

void BoatControl::setTransform(const Matrix34& transform, const TimeFrame& frame) {
  m_orientation = takeControllerPose(*m_model, transform, frame);
}

void BoatControl::getRotation(Matrix33& out) { out = quaternionToMatrix3(m_orientation); }

// Ends in DISABLED, where hasTarget() is false even if a target is still held; stopNow() and
// stay() end in WAIT_COMMAND.
void BoatControl::stop() { m_animator->stop(BoatAnimatorState_DISABLED); }

// Unlike stopNow(), this leaves a disabled or waiting boat in its state.
void BoatControl::cancelMove() {
  if (m_animator->hasTarget() && m_animator->state() > BoatAnimatorState_WAIT_COMMAND) {
    m_animator->stop(BoatAnimatorState_WAIT_COMMAND);
  }
}

bool BoatControl::copyAnimationState(AnimationRulesState& state) {
  m_animator->rules().copyControlState(state);
  return true;
}

bool BoatControl::setRulesMap(const char* name) {
  return m_animator->rules().bindRulesMap(name ? name : "");
}

bool BoatControl::hasTarget() {
  return m_animator->state() != BoatAnimatorState_DISABLED && m_animator->hasTarget();
}

// The second derive() is needed because resetFlags() derives before the directions are cleared.
// The cached eye height stays.
void BoatControl::resetState() {
  resetFlags();
  m_keys.directions = 0;
  derive();
}

void BoatControl::stopNow() { m_animator->stop(BoatAnimatorState_WAIT_COMMAND); }

bool BoatControl::setEvent(const char* event, const char* handler) {
  return m_handlers.setEvent(event, handler);
}

// The name is only checked and does not select an action: whichever one is in progress ends.
bool BoatControl::finishAction(const char* action) {
  checkActionName(action);
  return m_animator->finishAction();
}

std::string BoatControl::getState(const char* attribute) {
  return controllerStateText(m_animator->rules(), attribute,
                             "Unsupported Boat controller state value. Possible values is: "
                             "[action, stance, movement, direction and look]");
}

bool BoatControl::getEye(Matrix34& out) { return m_animator->getEye(out); }

bool BoatControl::stay() {
  m_animator->stop(BoatAnimatorState_WAIT_COMMAND);
  m_handlers.clear();
  return true;
}

// A direct walk is asked for with a kind outside those BoatAnimator::go() lists as accepted. The
// handlers are cleared after the call, started or not, so a caller sets its events after this and
// not before.
bool BoatControl::go2waypoint(const char* waypoint, bool direct) {
  const bool started =
      m_animator->go(direct ? ControllerTargetKind_DIRECT_WAYPOINT : ControllerTargetKind_WAYPOINT,
                     waypoint, 0.0f, 0.0f);
  m_handlers.clear();
  return started;
}

bool BoatControl::follow2model(const char* model, float nearDistance, float farDistance) {
  const bool started =
      m_animator->go(ControllerTargetKind_FOLLOW, model, nearDistance, farDistance);
  m_handlers.clear();
  return started;
}

// The cache and the record hold the unscaled height; the factor is applied on return. A measured
// 2.0 comes back as 1.86.
float BoatControl::getEyeHeight(bool refresh) {
  if (m_eyeHeight < 0.0f || refresh) m_eyeHeight = m_model->getEyeHeight(false);
  return m_eyeHeight * 0.93f;
}

void BoatControl::getCameraPose(Matrix34& camera) {
  camera.t.addVector3(m_model->worldTransform().t);
}

void BoatControl::resetFlags() {
  m_keys.resetFlags();
  derive();
}

void BoatControl::setMoveForward(bool pressed) {
  m_keys.setMoveForward(pressed);
  derive();
}

void BoatControl::setMoveBack(bool pressed) {
  m_keys.setMoveBack(pressed);
  derive();
}

void BoatControl::setMoveLeft(bool pressed) {
  m_keys.setMoveLeft(pressed);
  derive();
}

void BoatControl::setMoveRight(bool pressed) {
  m_keys.setMoveRight(pressed);
  derive();
}

// Item wins over crouch when both bits are set.
void BoatControl::applyStance() {
  const int32_t stance = m_keys.item()     ? AC_STANCE_STAND_ITEM
                         : m_keys.crouch() ? AC_STANCE_CROUCH
                                           : AC_STANCE_STAND;
  m_animator->rules().control.setStance(stance);
  derive();
}

void BoatControl::flipCrouch() {
  m_keys.flipCrouch();
  applyStance();
}

void BoatControl::flipItem() {
  m_keys.flipItem();
  applyStance();
}

void BoatControl::setCrouch(bool on) {
  if (m_keys.setCrouch(on)) applyStance();
}

void BoatControl::setItem(bool on) {
  if (m_keys.setItem(on)) applyStance();
}

void BoatControl::refreshRun() { setRun((m_keys.flags & move_keys::kRunToggle) != 0); }

// Writes the run bit directly and leaves the toggle bit alone. derive() never looks at the run
// bit, so a boat's movement is WALK and its speed entry 0 either way.
void BoatControl::setRun(bool on) {
  if (on) {
    m_keys.flags |= move_keys::kRun;
  } else {
    m_keys.flags &= ~move_keys::kRun;
  }
  m_keys.refreshForward();
  derive();
}

void BoatControl::flipRun() {
  m_keys.flipRun();
  derive();
}

void BoatControl::switchAutoMove(bool off) {
  m_keys.switchAutoMove(off);
  derive();
}

// Opposite keys cancel, and travel wins over turning. Forward with left gives FW and ignores left;
// forward, back and left together give a turn, since the first pair cancels out.
void BoatControl::derive() {
  using namespace move_keys;
  // Cleared first and set again only for forward or back, so a turn on the spot does not count as
  // moving.
  m_keys.flags &= ~kMoving;
  const bool forward = (m_keys.directions & kDirForward) != 0;
  const bool back = (m_keys.directions & kDirBack) != 0;
  const bool left = (m_keys.directions & kDirLeft) != 0;
  const bool right = (m_keys.directions & kDirRight) != 0;
  int32_t direction = AC_DIRECTION_NONE;
  bool turning = false;
  if (forward != back) {
    m_keys.flags |= kMoving;
    direction = forward ? AC_DIRECTION_FW : AC_DIRECTION_BK;
  } else if (left != right) {
    // The left key plays the rules' right turn, and the right key the left.
    turning = true;
    direction = left ? AC_DIRECTION_RIGHT : AC_DIRECTION_LEFT;
  }
  AnimationRulesState& rules = m_animator->rules();
  rules.control.setDirection(direction);
  const bool moving = direction == AC_DIRECTION_FW || direction == AC_DIRECTION_BK;
  rules.control.setMovement(moving ? AC_MOVEMENT_WALK
                                   : (turning ? AC_MOVEMENT_ROTATE : AC_MOVEMENT_IDLE));
  // Rules are switched on here but never off: after the keys are let go they stay active with the
  // idle movement.
  if (moving || turning) rules.setActive(true);
}

int32_t BoatControl::direction() { return m_animator->rules().control.direction; }

// Back uses the same entry as forward; the sense of travel has to come from directionVector().
float BoatControl::forwardSpeed() {
  const int32_t d = direction();
  return (d == AC_DIRECTION_FW || d == AC_DIRECTION_BK) ? speeds[0] : 0.0f;
}

// With the default entry of 2, the left key, which derive() maps to the right turn, gives +2 and
// the right key -2.
float BoatControl::turnSpeed() {
  const int32_t d = direction();
  if (d == AC_DIRECTION_LEFT) return -speeds[2];
  if (d == AC_DIRECTION_RIGHT) return speeds[2];
  return 0.0f;
}

Vector3 BoatControl::directionVector() {
  return controllerDirectionVector(m_orientation, direction());
}

int32_t BoatControl::save(DataStream& stream) {
  FieldWriter w(stream);
  writeQuaternion(w, m_orientation);
  w.u32(m_keys.flags).u32(m_keys.directions).f32(m_eyeHeight).u64(m_keptWide).u32(m_keptWord);
  // Nested records write to the stream themselves, past w, so each is started only while w is
  // still good.
  if (w) w.add(m_stepper->save(stream));
  if (w) w.add(m_animator->save(stream));
  if (w) w.add(m_handlers.save(stream));
  for (int32_t i = 0; i < kSavedSpeeds; ++i) w.f32(speeds[i]);
  return w.result();
}

// The controller's own fields are read into locals and assigned only once the whole record has
// passed; the stepper, animator and handlers load themselves on the way.
int32_t BoatControl::load(DataStream& stream) {
  FieldReader r(stream);
  Quaternion orientation;
  uint32_t flags = 0, directions = 0, keptWord = 0;
  uint64_t keptWide = 0;
  float eyeHeight = -1.0f;
  readQuaternion(r, orientation);
  r.u32(flags).u32(directions).f32(eyeHeight).u64(keptWide).u32(keptWord);
  const bool numbers = std::isfinite(orientation.x) && std::isfinite(orientation.y) &&
                       std::isfinite(orientation.z) && std::isfinite(orientation.w) &&
                       std::isfinite(eyeHeight);
  if (r && !numbers) r.fail();
  if (r) r.add(m_stepper->load(stream));
  if (r) r.add(m_animator->load(stream));
  if (r) r.add(m_handlers.load(stream));
  float saved[kSavedSpeeds] = {};
  for (float& value : saved) r.f32(value);
  for (float value : saved) {
    if (r && !std::isfinite(value)) r.fail();
  }
  if (!r) {
    logError("Boat controller of [%s]: saved record is damaged", m_model->instanceName());
    resetFlags();
    // The caller must see a negative result for a damaged record, so a result that is not negative
    // becomes -1.
    return r.result() < 0 ? r.result() : -1;
  }
  m_orientation = orientation;
  m_keys.flags = flags;
  m_keys.directions = directions;
  m_eyeHeight = eyeHeight;
  m_keptWide = keptWide;
  m_keptWord = keptWord;
  for (int32_t i = 0; i < kSavedSpeeds; ++i) speeds[i] = saved[i];
  // Runs last because it works on the bits just assigned, and its derive() rewrites the direction
  // and movement in the rules the animator has loaded.
  resetFlags();
  return r.result();
}
