// The cascaded smoother of an orientation (pointer camera rigs, head
// tracking): a target matrix that `turn` steers, a chain of quaternion stages
// under the float smoother's stage rule (slerp instead of a blend), and the
// stream form for saved games.
#pragma once

#include <cstdint>

#include "core/data_stream.h"
#include "core/float_smoother.h"
#include "core/game_time.h"
#include "core/grow_array.h"
#include "core/matrix34.h"
#include "core/quaternion.h"

struct QuadSmootherStage {
  float delay;  // seconds
  Quaternion value;
  uint32_t reserved;  // zero when created; saved and loaded as it is
  double time;        // time stamp, seconds of the game clock
};
static_assert(sizeof(QuadSmootherStage) == 32, "a quaternion stage is a 32-byte record");

class QuadSmoother {
 public:
  // Saved stage counts above this are refused as damaged data.
  static constexpr uint32_t kMaxStoredStages = 64;

  // No stages, output (0, 0, 0, 0), target all zero, start time 0: owners
  // size it and prime it with `setAll`.
  QuadSmoother();
  // `count` zeroed stages, stage i taking delays[i] when a list is given;
  // output identity, target identity, start time 0.
  explicit QuadSmoother(int32_t count, const float* delays = nullptr);
  ~QuadSmoother();
  QuadSmoother(const QuadSmoother&) = delete;
  QuadSmoother& operator=(const QuadSmoother&) = delete;
  QuadSmoother(QuadSmoother&&) noexcept = default;
  QuadSmoother& operator=(QuadSmoother&&) noexcept = default;

  // Sizes the chain (new stages zero) and gives stage i the delay
  // firstDelay + i·step; the stage count.
  int32_t resize(int32_t count, float firstDelay, float step);
  // Frees the stages; owners call this (or resize to 0) before destruction.
  void release() { m_stages.release(); }

  // Stage 0 (when there is one) takes q stamped now; the output becomes q
  // and the target the matrix of q.
  void setTarget(const Quaternion& q, const TimeFrame& time);
  // Turns the target by yaw about the world up axis and by pitch (clamped
  // to ±25) about its own X axis, both in hundredths of a radian; a pitch
  // that would bring the view within |Z.y| 0.98 of the vertical is dropped.
  // Stage 0 takes the result stamped now; the output waits for `follow`.
  void turn(float yaw, float pitch, const TimeFrame& time);
  // The update: restarts the chain at now when it was reset, moves stages
  // 1 to n − 1, and the output becomes the last stage.
  void follow(const TimeFrame& time);
  // Every stage takes the output stamped −1 and the start time becomes −1,
  // so that the next `follow` restarts the chain.
  void reset();
  // Output, target and every stage become q, stamped now; start time now.
  void setAll(const Quaternion& q, const TimeFrame& time);
  // `setAll` with the quaternion of the rotation m.
  void setFromMatrix(const Matrix33& m, const TimeFrame& time);

  // Stream form: f64 start time, target, output, u32 stage count, 32-byte
  // stages. The bytes written, or the first negative error.
  int32_t write(DataStream& stream) const;
  // Replaces the chain by the stored one and resets it (every stage at the
  // stored output, restarted by the next `follow`). On damaged data the
  // error is logged, the chain is left empty (the other fields unchanged)
  // and the result is negative.
  int32_t read(DataStream& stream);

  const Quaternion& output() const { return m_output; }
  const Matrix33& target() const { return m_target; }
  double startTime() const { return m_startTime; }
  int32_t stageCount() const { return m_stages.count(); }
  // Stage i, 0 <= i < stageCount().
  const QuadSmootherStage& stage(int32_t i) const { return m_stages[i]; }

 private:
  double m_startTime = 0.0;
  Matrix33 m_target;
  Quaternion m_output;
  GrowArray<QuadSmootherStage> m_stages;
};
