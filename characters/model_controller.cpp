// The base controller: construction, the answers of unsupported operations
// and the mapping of the model's controller interface onto them.
#include "characters/model_controller.h"

#include "core/game_time.h"
#include "core/log.h"
#include "core/matrix34.h"
#include "objects/model.h"

// Supplies the fallback behaviour of a controller: state queries answer false or zero, input
// setters do nothing, and unsupported commands log an error. The model calls private final
// overrides, which forward to the virtual operations, so a derived class changes what the model
// gets by overriding the operation and not the interface method. The one piece of working state
// here is the position smoother, which starts at the model's world position and is re-targeted
// when the model is placed.
ModelController::ModelController(Model& model) : m_model(&model) {
  // Sized before the reset below, so that the reset finds its stages and smoothing begins at the
  // model's position.
  m_smoothedPosition.resize(2, 0.05f, 0.0f);
  Matrix34 world;
  model.copyWorldTransform(world);
  m_smoothedPosition.reset(world.t, currentTimeFrame());
}

// The smoother's own destructor complains about stages still held.
ModelController::~ModelController() { m_smoothedPosition.release(); }

bool ModelController::isCrouch() { return false; }
bool ModelController::isItem() { return false; }
bool ModelController::isRun() { return false; }
void ModelController::stopNow() {}

bool ModelController::setEvent(const char*, const char*) {
  return logError("Controller not support optional EVENTS");
}

// The base claims any action as handled, so offerAction reports it consumed unless a derived
// controller overrides this.
bool ModelController::finishAction(const char*) { return true; }

// The caller sees just an empty string; the log entry is what tells an unsupported query from an
// empty state.
std::string ModelController::getState(const char*) {
  logError("Controller NOT support getCUrrentState()");
  return std::string();
}

bool ModelController::run(const char*) { return logError("Controller NOT support RUN"); }

bool ModelController::getEye(Matrix34&) {
  return logError("Controller NOT support EyeGET method()");
}

// Also reached through standStill and selectMainCharacter, which drop the result, so a kind
// without an override logs an error there too.
bool ModelController::stay() { return logError("Controller NOT support NONE target type"); }

bool ModelController::go2waypoint(const char*, bool) {
  return logError("Controller NOT support WAYPOINT target type");
}

bool ModelController::follow2model(const char*, float, float) {
  return logError("Controller NOT support FOLLOW target type");
}

bool ModelController::go2trajectory(const char*, bool) {
  return logError("Controller NOT support TRAJECTORY target type");
}

// Having nothing to push or pop counts as success, unlike the unsupported commands above.
bool ModelController::push() { return true; }
bool ModelController::pop() { return true; }
// scaleChanged calls this with true and ignores the answer, so an override that caches the height
// has to renew it on that call.
float ModelController::getEyeHeight(bool) { return 0.0f; }
void ModelController::getCameraPose(Matrix34&) {}
void ModelController::setLimits(const Vector3&) {}
void ModelController::resetFlags() {}
void ModelController::pointerMotion(float, float, float) {}
void ModelController::setMoveForward(bool) {}
void ModelController::setMoveBack(bool) {}
void ModelController::setMoveLeft(bool) {}
void ModelController::setMoveRight(bool) {}
void ModelController::flipCrouch() {}
void ModelController::flipItem() {}
void ModelController::setCrouch(bool) {}
void ModelController::setItem(bool) {}
void ModelController::refreshRun() {}
void ModelController::setRun(bool) {}
void ModelController::flipRun() {}
void ModelController::switchAutoMove(bool) {}
void ModelController::jump() {}

void ModelController::takeTransform(const Matrix34& transform, const TimeFrame& frame) {
  setTransform(transform, frame);
}

// Placing the model through its controller re-targets the smoother.
void ModelController::resetPositionSmoother(const Vector3& position) {
  const TimeFrame frame = currentTimeFrame();
  // The update runs for the same frame, and only if the stage was accepted.
  if (m_smoothedPosition.setStage(0, position, frame)) m_smoothedPosition.update(frame);
}

// hasTarget asks only; the model's interface is const.
bool ModelController::isActive() const { return const_cast<ModelController*>(this)->hasTarget(); }

void ModelController::selectMainCharacter() {
  // The reset must come first; afterwards it could wipe out what stay sets up.
  resetState();
  stay();
}

bool ModelController::lookTarget(Vector3& out) {
  Matrix34 eye;
  // On failure the output is left untouched, so callers must check the result before using it.
  if (!getEye(eye)) return false;
  out = eye.t;
  return true;
}
