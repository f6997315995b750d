// The controller of boats (type 2): the character's key and state bits, three
// event handlers and a speed table, with a boat's own derive - forward or
// back, else a turn on the spot - an owned swimming animator and an owned
// stepper. No sideways motion, no direct waypoint walk, no trajectory walk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "characters/boat_animator.h"
#include "characters/boat_stepper.h"
#include "characters/controller_handlers.h"
#include "characters/model_controller.h"
#include "characters/move_keys.h"
#include "core/quaternion.h"

class BoatControl : public ModelController, public ControllerSpeedTable {
 public:
  // The saved values that nothing reads.
  static constexpr uint64_t kKeptWide = 0;
  static constexpr uint32_t kKeptWord = 4;

  explicit BoatControl(Model& model);
  ~BoatControl() override;

  ModelControllerType getType() const override { return ModelControllerType_BOAT; }
  bool update(const TimeFrame& frame) override;
  void moveLocal(const Vector3& translation, const Quaternion& rotation) override;
  void setTransform(const Matrix34& transform, const TimeFrame& frame) override;
  void getRotation(Matrix33& out) override;
  void stop() override;
  void cancelMove() override;
  bool copyAnimationState(AnimationRulesState& state) override;
  bool setRulesMap(const char* name) override;
  bool isCrouch() override { return m_keys.crouch(); }
  bool isItem() override { return m_keys.item(); }
  bool isRun() override { return m_keys.run(); }
  bool hasTarget() override;
  void resetState() override;
  void stopNow() override;
  bool setEvent(const char* event, const char* handler) override;
  bool finishAction(const char* action) override;
  std::string getState(const char* attribute) override;
  bool getEye(Matrix34& out) override;
  bool stay() override;
  bool go2waypoint(const char* waypoint, bool direct) override;
  bool follow2model(const char* model, float nearDistance, float farDistance) override;
  // orientation (16), u32 state flags, u32 move directions, f32 eye height,
  // the kept u64 and u32, the stepper, the animator, the three handler
  // names (u16 + bytes), speeds 0 to 7. Loading then lets go of the keys;
  // a damaged record fails with a negative result.
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool push() override { return true; }
  bool pop() override { return true; }
  float getEyeHeight(bool refresh) override;
  void getCameraPose(Matrix34& camera) override;
  void resetFlags() override;
  void setMoveForward(bool pressed) override;
  void setMoveBack(bool pressed) override;
  void setMoveLeft(bool pressed) override;
  void setMoveRight(bool pressed) override;
  void flipCrouch() override;
  void flipItem() override;
  void setCrouch(bool on) override;
  void setItem(bool on) override;
  void refreshRun() override;
  void setRun(bool on) override;
  void flipRun() override;
  void switchAutoMove(bool off) override;

  // The rules' direction chosen by the last derive.
  int32_t direction();
  // Entry 0 while the rules' direction is fw or bk, else 0.
  float forwardSpeed();
  // -entry 2 for the rules' direction left, +entry 2 for right, else 0.
  float turnSpeed();
  // The character's weights on the boat's orientation; zero for none.
  Vector3 directionVector();

  BoatStepper& stepper() { return *m_stepper; }
  BoatAnimator& animator() { return *m_animator; }
  ControllerHandlers& handlers() { return m_handlers; }
  const char* handlerName(int32_t index) const { return m_handlers.name(index); }
  const Quaternion& orientation() const { return m_orientation; }
  void setOrientation(const Quaternion& q) { m_orientation = q; }
  uint32_t stateFlags() const { return m_keys.flags; }
  uint32_t moveDirections() const { return m_keys.directions; }
  float eyeHeightCache() const { return m_eyeHeight; }

 private:
  // Key state to the rules' direction and movement: forward or back
  // swims, else left or right turns on the spot.
  void derive();
  // The rules' stance from crouch and item; derive.
  void applyStance();

  MoveKeys m_keys;
  Quaternion m_orientation;
  float m_eyeHeight = -1.0f;
  uint64_t m_keptWide = kKeptWide;
  uint32_t m_keptWord = kKeptWord;
  std::unique_ptr<BoatStepper> m_stepper;
  std::unique_ptr<BoatAnimator> m_animator;
  ControllerHandlers m_handlers;
};
