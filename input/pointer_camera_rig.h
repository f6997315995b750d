// The two pointer-driven camera rigs: the character rig that places the eye
// at the main character with a blended eye height, and the fixed rig that
// looks around from a pivot. In both the pointer turns the target of a
// quaternion smoother and the view follows it through the stages.
#pragma once

#include <cstdint>

#include "core/data_stream.h"
#include "core/game_time.h"
#include "core/matrix34.h"
#include "core/quad_smoother.h"

class PointerCameraRig {
 public:
  static constexpr int32_t kStages = 3;
  static constexpr float kFirstDelay = 0.2f;
  static constexpr float kDelayStep = 0.1f;
  static constexpr float kBlendDuration = 0.2f;

  PointerCameraRig();

  // Frees the smoother's stages; the owner calls it before the rig is
  // destroyed (the smoother complains otherwise).
  void release() { m_orientation.release(); }
  // Sizes the stages again after a release; every stage takes the current
  // output, so the view resumes where it was.
  void resizeStages();

  // Pointer motion: yaw −0.01·dx about the world up axis, pitch 0.01·dy.
  void turn(float dx, float dy, const TimeFrame& frame) { m_orientation.turn(dx, dy, frame); }
  void setEyeHeightNow(float height);
  // Starts a blend of 0.2 s of game time towards `height` from the current
  // eye height; nothing when it is the target already.
  void setEyeHeightTarget(float height, const TimeFrame& frame);
  // Moves the eye-height blend and the orientation on.
  void advance(const TimeFrame& frame);
  // Restarts the orientation chain and, with a scene, takes the main
  // character's eye height at once.
  void update(const TimeFrame& frame);
  // Update, then look along the pose's axes.
  void alignTo(const Matrix34& pose, const TimeFrame& frame);
  // The eye: the output orientation at the main character's position plus
  // the offset and the eye height, moved out along Z by the distance.
  void evaluate(Matrix34& out, const TimeFrame& frame);

  // Saved form: the smoother, offset, distance and the eye-height state.
  // The bytes, or the first negative error; a failed read leaves the other
  // fields as they were and the stages sized afresh at the old output.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  void setOffset(const Vector3& offset) { m_offset = offset; }
  const Vector3& offset() const { return m_offset; }
  void setDistance(float distance) { m_distance = distance; }
  float distance() const { return m_distance; }
  float eyeHeight() const { return m_eyeHeight; }
  float eyeHeightStart() const { return m_eyeHeightStart; }
  float eyeHeightTarget() const { return m_eyeHeightTarget; }
  float blendStartTime() const { return m_blendStart; }
  float blendDuration() const { return m_blendDuration; }
  const QuadSmoother& orientation() const { return m_orientation; }

 private:
  Vector3 m_offset;
  float m_distance = 0.0f;
  QuadSmoother m_orientation;
  // Before the first update the eye sits at the model (height 0).
  float m_eyeHeight = 0.0f;
  float m_eyeHeightStart = 0.0f;
  float m_eyeHeightTarget = 0.0f;
  float m_blendStart = 0.0f;  // seconds of the game clock; 0: no blend running
  float m_blendDuration = kBlendDuration;
};

class FixedCameraRig {
 public:
  static constexpr int32_t kStages = 4;
  static constexpr float kFirstDelay = 0.1f;
  static constexpr float kDelayStep = 0.1f;

  FixedCameraRig();

  // As for the character rig.
  void release() { m_orientation.release(); }
  void resizeStages();

  void turn(float dx, float dy, const TimeFrame& frame) { m_orientation.turn(dx, dy, frame); }
  void setDistance(float distance) { m_distance = distance; }
  // The pivot becomes the pose's position; the view takes the pose's axes
  // with the Z row negated.
  void setPose(const Matrix34& pose, const TimeFrame& frame);
  void follow(const TimeFrame& frame) { m_orientation.follow(frame); }
  // The eye: the output orientation at the pivot, moved out along Z by the
  // distance.
  void evaluate(Matrix34& out, const TimeFrame& frame);

  // Saved form: the smoother, the distance and the pivot; as for the
  // character rig.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  float distance() const { return m_distance; }
  const Vector3& pivot() const { return m_pivot; }
  const QuadSmoother& orientation() const { return m_orientation; }

 private:
  float m_distance = 0.0f;
  Vector3 m_pivot;
  QuadSmoother m_orientation;
};
