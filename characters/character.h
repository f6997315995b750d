// The controller of walking people: the player-facing movement state (run,
// crouch, item in hand, the four move keys and auto-move) turned into the
// animation-control values of the character's rules, the walking animator
// that carries out commands such as going to a waypoint, and the
// first-person stepper that turns the main character with the camera and
// raises its footsteps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "characters/controller_handlers.h"
#include "characters/fps_controller.h"
#include "characters/model_controller.h"
#include "characters/move_keys.h"
#include "core/quaternion.h"

class CharacterAnimator;

class Character : public ModelController, public ControllerSpeedTable {
 public:
  // The state-flag and move-direction bits (see move_keys.h).
  static constexpr uint32_t kRun = move_keys::kRun;
  static constexpr uint32_t kRunToggle = move_keys::kRunToggle;
  static constexpr uint32_t kCrouch = move_keys::kCrouch;
  static constexpr uint32_t kMoving = move_keys::kMoving;
  static constexpr uint32_t kAutoMove = move_keys::kAutoMove;
  static constexpr uint32_t kForwardKey = move_keys::kForwardKey;
  static constexpr uint32_t kBackKey = move_keys::kBackKey;
  static constexpr uint32_t kLeftKey = move_keys::kLeftKey;
  static constexpr uint32_t kRightKey = move_keys::kRightKey;
  static constexpr uint32_t kItem = move_keys::kItem;
  static constexpr uint32_t kDirForward = move_keys::kDirForward;
  static constexpr uint32_t kDirBack = move_keys::kDirBack;
  static constexpr uint32_t kDirLeft = move_keys::kDirLeft;
  static constexpr uint32_t kDirRight = move_keys::kDirRight;
  // Saved speed entries (entry 8 is neither saved nor read).
  static constexpr int32_t kSavedSpeeds = 8;
  // The message getState logs for an attribute it does not know.
  static constexpr const char* kUnsupportedStateMessage =
      "Unsupported character controller state value. Possible values is: [action, stance, "
      "movement, direction and look]";

  explicit Character(Model& model);
  ~Character() override;

  ModelControllerType getType() const override { return ModelControllerType_CHARACTER; }
  // The animator's step; then the stepper's when the model is not linked.
  bool update(const TimeFrame& frame) override;
  // The translation taken to world space by the model's scale and rotation;
  // both collected by the stepper.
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
  bool go2trajectory(const char* waypoint, bool random) override;
  // u32 state flags, u32 move directions, orientation (16 bytes), f32 eye
  // height cache, the stepper's record, the animator's record, speed
  // entries 0 to 7, the three handler names (u16 length and bytes). Load
  // lets go of the keys afterwards. Bytes or negative (logged).
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool push() override { return true; }
  bool pop() override { return true; }
  // The model's eye height (measured once, or again on refresh) times the
  // stepper's stance factor.
  float getEyeHeight(bool refresh) override;
  void getCameraPose(Matrix34& camera) override;
  void resetFlags() override;
  void setMoveForward(bool held) override;
  void setMoveBack(bool held) override;
  void setMoveLeft(bool held) override;
  void setMoveRight(bool held) override;
  void flipCrouch() override;
  void flipItem() override;
  void setCrouch(bool on) override;
  void setItem(bool on) override;
  void refreshRun() override;
  void setRun(bool on) override;
  void flipRun() override;
  void switchAutoMove(bool off) override;
  void jump() override;

  // For the animator and the stepper.
  FpsController& stepper() { return *m_stepper; }
  const FpsController& stepper() const { return *m_stepper; }
  CharacterAnimator& animator() { return *m_animator; }
  const CharacterAnimator& animator() const { return *m_animator; }
  // 0 "onmovedone", 1 "onbeforemovedone", 2 "onactiondone"; empty when unset.
  const char* handlerName(int32_t index) const { return m_handlers.name(index); }
  // The AC_STANCE value: stand_item with the item, else crouch or stand.
  int32_t stance() const;
  // The run toggle cleared and the run bit = run; then as setRun.
  void takeRun(bool run);
  const Quaternion& orientation() const { return m_orientation; }
  Quaternion& orientation() { return m_orientation; }
  uint32_t stateFlags() const { return m_keys.flags; }
  uint32_t moveDirections() const { return m_keys.directions; }
  float eyeHeightCache() const { return m_eyeHeight; }

  // The rules' values from the flags and directions; the rules choose.
  void derive();
  // The stepper's speed by the rules' direction (0 while not moving).
  float stepSpeed() const;
  // The stepper's unit direction by the rules' direction and orientation.
  Vector3 stepDirection() const;

 private:
  // The rules' movement from the moving bit: run or walk, else idle.
  void applyMovement();
  void applyStance();

  MoveKeys m_keys;
  Quaternion m_orientation;
  float m_eyeHeight = -1.0f;
  std::unique_ptr<FpsController> m_stepper;
  std::unique_ptr<CharacterAnimator> m_animator;
  ControllerHandlers m_handlers;
};
