// The base of every model controller: the operations a character, a boat or
// a position controller offers, what the base answers for those a kind does
// not support, and the position smoother every controller keeps. The model
// reaches it through objects/'s ModelControllerService; the private section
// maps that interface onto the operations below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/vector_smoother.h"
#include "objects/model_services.h"

class AnimationRulesState;
class DataStream;
class Model;
struct Matrix33;
struct Matrix34;
struct Quaternion;
struct TimeFrame;
struct Vector3;

class ModelController : public ModelControllerService {
 public:
  // Seeds `smoothedPosition` with the model's world position.
  explicit ModelController(Model& model);
  ~ModelController() override;
  ModelController(const ModelController&) = delete;
  ModelController& operator=(const ModelController&) = delete;

  virtual ModelControllerType getType() const = 0;
  // Once per fixed step from the model's animation phase.
  bool update(const TimeFrame& frame) override = 0;
  virtual void moveLocal(const Vector3& translation, const Quaternion& rotation) = 0;
  virtual void setTransform(const Matrix34& transform, const TimeFrame& frame) = 0;
  virtual void getRotation(Matrix33& out) = 0;
  // Ends a walk (a played animation sequence does).
  virtual void stop() = 0;
  virtual void cancelMove() = 0;
  virtual bool copyAnimationState(AnimationRulesState& state) = 0;
  virtual bool setRulesMap(const char* name) = 0;
  bool isCrouch() override;
  virtual bool isItem();
  virtual bool isRun();
  virtual bool hasTarget() = 0;
  virtual void resetState() = 0;
  virtual void stopNow();
  virtual bool setEvent(const char* event, const char* handler);
  // True consumes the model's animation event "action".
  virtual bool finishAction(const char* action);
  virtual std::string getState(const char* attribute);
  virtual bool run(const char* argument);
  virtual bool getEye(Matrix34& out);
  virtual bool stay();
  virtual bool go2waypoint(const char* waypoint, bool direct);
  virtual bool follow2model(const char* model, float nearDistance, float farDistance);
  bool go2trajectory(const char* waypoint, bool random) override;
  // Bytes written or read, or a negative error.
  int32_t save(DataStream& stream) override = 0;
  int32_t load(DataStream& stream) override = 0;
  bool push() override;
  bool pop() override;
  virtual float getEyeHeight(bool refresh);
  // Places the camera pose relative to the controlled model.
  virtual void getCameraPose(Matrix34& camera);
  virtual void setLimits(const Vector3& limits);
  void resetFlags() override;
  virtual void pointerMotion(float dx, float dy, float wheel);
  virtual void setMoveForward(bool pressed);
  virtual void setMoveBack(bool pressed);
  virtual void setMoveLeft(bool pressed);
  virtual void setMoveRight(bool pressed);
  virtual void flipCrouch();
  virtual void flipItem();
  virtual void setCrouch(bool on);
  virtual void setItem(bool on);
  virtual void refreshRun();
  virtual void setRun(bool on);
  virtual void flipRun();
  // True ends the automatic forward movement, false toggles it.
  virtual void switchAutoMove(bool off);
  virtual void jump();

  Model& model() const { return *m_model; }
  const VectorSmoother& smoothedPosition() const { return m_smoothedPosition; }

 protected:
  Model* m_model;
  VectorSmoother m_smoothedPosition;

 private:
  // The model's view of the controller.
  ModelControllerType kind() const final { return getType(); }
  void takeTransform(const Matrix34& transform, const TimeFrame& frame) final;
  void resetPositionSmoother(const Vector3& position) final;
  void resetMotion() final { cancelMove(); }
  bool isActive() const final;
  void deselectMainCharacter() final {}
  void selectMainCharacter() final;
  void sequenceStarts() final { stop(); }
  void setAnimationSet(const char* name) final { setRulesMap(name); }
  bool offerAction(const char* argument) final { return finishAction(argument); }
  bool setWaypointTarget(const char* name, bool direct) final { return go2waypoint(name, direct); }
  void release() final { stopNow(); }
  bool lookTarget(Vector3& out) final;
  void standStill() final { stay(); }
  bool follow(const char* name, float nearDistance, float farDistance) final {
    return follow2model(name, nearDistance, farDistance);
  }
  void scaleChanged(const Vector3&) final { getEyeHeight(true); }
};

// The speed table of a character or a boat: entries indexed 0 to 8 by the
// scripts' speed setup value.
class ControllerSpeedTable {
 public:
  static constexpr uint32_t kEntries = 9;
  float speeds[kEntries] = {};

 protected:
  ~ControllerSpeedTable() = default;
};

// Type 1 a character, 2 a boat, 3 a position controller; null for any other
// type and when a constructor fails.
std::unique_ptr<ModelController> createModelController(ModelControllerType type, Model& model);

// The script method "setCharacterSpeed": stores a speed table entry of a
// character or a boat.
bool setCharacterSpeed(ModelController& controller, int32_t index, float value);
