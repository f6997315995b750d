// The position controller: the move keys slide the model within a small
// rectangle of its starting pose, along the pose's own x and y axes, with
// a smoothed offset and per-axis limits. It has no animator, no targets and
// no animation rules.
#pragma once

#include <cstdint>

#include "characters/model_controller.h"
#include "core/matrix34.h"

class PositionController : public ModelController {
 public:
  // The offset moves this far per second of a held key, per unit of speed.
  static constexpr float kKeyRate = 150.0f;
  // The saved f32 values that nothing reads.
  static constexpr int kKeptValues = 8;

  // The base pose is the model's world transform; the offset starts at 0.
  explicit PositionController(Model& model);
  ~PositionController() override;

  ModelControllerType getType() const override { return ModelControllerType_POSITION; }
  // Moves the offset's target by the held keys (right wins over left, back
  // over forward), clamps it to the limits, advances the smoother and sets
  // the model's transform to the base pose moved by the smoothed offset.
  bool update(const TimeFrame& frame) override;
  void moveLocal(const Vector3&, const Quaternion&) override {}
  void setTransform(const Matrix34& transform, const TimeFrame& frame) override;
  void getRotation(Matrix33& out) override;
  void stop() override {}
  void cancelMove() override {}
  // Nothing to copy or to map: both answer false.
  bool copyAnimationState(AnimationRulesState&) override { return false; }
  bool setRulesMap(const char*) override { return false; }
  bool hasTarget() override { return false; }
  // The key flags let go.
  void resetState() override;
  // Frees the offset smoother's stages; the model deletes the controller
  // right after.
  void stopNow() override;
  // The identity rotation at (0, -1, 6).
  void getCameraPose(Matrix34& camera) override;
  void setLimits(const Vector3& limits) override { m_limits = limits; }
  void setMoveForward(bool held) override { m_forward = held; }
  void setMoveBack(bool held) override { m_back = held; }
  void setMoveLeft(bool held) override { m_left = held; }
  void setMoveRight(bool held) override { m_right = held; }

  // Base pose (48 bytes), limits (12 bytes), the offset smoother's record,
  // the eight kept f32. Loading lets go of the keys first; a damaged record
  // fails with a negative result, logged.
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;

  const Matrix34& basePose() const { return m_basePose; }
  const Vector3& limits() const { return m_limits; }
  const VectorSmoother& offset() const { return m_offset; }

 private:
  Matrix34 m_basePose{1.0f};
  VectorSmoother m_offset;
  Vector3 m_limits{3.0f, 2.0f, 0.0f};
  float m_speeds[3] = {0.005f, 0.005f, 0.01f};
  bool m_forward = false;
  bool m_back = false;
  bool m_left = false;
  bool m_right = false;
  float m_kept[kKeptValues] = {};
};
