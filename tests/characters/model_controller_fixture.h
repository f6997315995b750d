// Controllers for tests of the base: one that gives only what every kind
// must (recording the calls), one that also records the operations the
// base answers, and a character- or boat-like one with a speed table.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "characters/model_controller.h"
#include "core/data_stream.h"
#include "core/matrix34.h"

// Only the operations every controller must give; the others are the base's.
class BareController : public ModelController {
 public:
  explicit BareController(Model& model, ModelControllerType type = ModelControllerType_CHARACTER)
      : ModelController(model), m_type(type) {}

  ModelControllerType getType() const override {
    calls.push_back("getType");
    return m_type;
  }
  bool update(const TimeFrame&) override { return record("update"); }
  void moveLocal(const Vector3&, const Quaternion&) override { record("moveLocal"); }
  void setTransform(const Matrix34& transform, const TimeFrame&) override {
    std::ostringstream text;
    text << "setTransform " << transform.t.x << " " << transform.t.y << " " << transform.t.z;
    record(text.str());
  }
  void getRotation(Matrix33& out) override {
    out = Matrix33(1.0f);
    record("getRotation");
  }
  void stop() override { record("stop"); }
  void cancelMove() override { record("cancelMove"); }
  bool copyAnimationState(AnimationRulesState&) override { return record("copyAnimationState"); }
  bool setRulesMap(const char* name) override { return record("setRulesMap " + std::string(name)); }
  bool hasTarget() override {
    record("hasTarget");
    return target;
  }
  void resetState() override { record("resetState"); }
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }

  mutable std::vector<std::string> calls;
  bool target = false;

 protected:
  bool record(const std::string& call) {
    calls.push_back(call);
    return true;
  }

 private:
  ModelControllerType m_type;
};

// Also records the operations the base answers, so that a test sees which
// of them a call of the model's interface reaches.
class RecordingModelController : public BareController {
 public:
  using BareController::BareController;

  void stopNow() override { record("stopNow"); }
  bool finishAction(const char* action) override {
    record("finishAction " + std::string(action));
    return false;
  }
  bool getEye(Matrix34& out) override {
    out = eye;
    return record("getEye");
  }
  bool stay() override { return record("stay"); }
  bool go2waypoint(const char* waypoint, bool direct) override {
    return record("go2waypoint " + std::string(waypoint) + (direct ? " 1" : " 0"));
  }
  bool follow2model(const char* model, float nearDistance, float farDistance) override {
    std::ostringstream text;
    text << "follow2model " << model << " " << nearDistance << " " << farDistance;
    return record(text.str());
  }
  float getEyeHeight(bool refresh) override {
    record(refresh ? "getEyeHeight 1" : "getEyeHeight 0");
    return 1.5f;
  }

  Matrix34 eye{1.0f};
};

// A controller with the speed table of a character or a boat.
class SpeedController : public BareController, public ControllerSpeedTable {
 public:
  using BareController::BareController;
};
