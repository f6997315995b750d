// The cascaded float smoother, and the stage rule that all three smoothers
// (float, vector, quaternion) share: stage 0 holds the target and every later
// stage follows the one before it by a weight taken from the gap between
// their time stamps, so the stamps are smoothed along with the values.
#pragma once

#include <cstdint>

#include "core/game_time.h"
#include "core/grow_array.h"

// The weight by which a stage with `delay` seconds, stamped `stamp`, moves
// towards a predecessor stamped `predecessorStamp`: 1 − e^(−gap/delay),
// clamped to [0, 1]. An older or equally old predecessor gives 0; a delay of
// 0 gives 1 as soon as the predecessor is newer; never NaN.
double smootherStageWeight(float delay, double stamp, double predecessorStamp);

// Where a stage's stamp lands when it moves by `weight`.
inline double smootherStageStamp(double stamp, double predecessorStamp, double weight) {
  return stamp * (1.0 - weight) + predecessorStamp * weight;
}

struct FloatSmootherStage {
  float delay;  // seconds
  float value;
  double time;  // time stamp, seconds of the game clock
};
static_assert(sizeof(FloatSmootherStage) == 16, "a float stage is a 16-byte record");

class FloatSmoother {
 public:
  FloatSmoother() = default;
  ~FloatSmoother();
  FloatSmoother(const FloatSmoother&) = delete;
  FloatSmoother& operator=(const FloatSmoother&) = delete;
  FloatSmoother(FloatSmoother&&) noexcept = default;
  FloatSmoother& operator=(FloatSmoother&&) noexcept = default;

  // Sizes the chain (new stages zero) and gives stage i the delay
  // firstDelay + i·step; the stage count.
  int32_t resize(int32_t count, float firstDelay, float step);
  // Frees the stages; owners call this (or resize to 0) before destruction.
  void release() { m_stages.release(); }

  // With stages, stage 0 takes the value stamped now; without, the output.
  void setTarget(float value, const TimeFrame& time);
  // Moves stages 1 to n − 1 along the chain; the output is the last stage.
  void update(const TimeFrame& time);
  // Every stage and the output take the value, stamped now.
  void reset(float value, const TimeFrame& time);

  float output() const { return m_output; }
  int32_t stageCount() const { return m_stages.count(); }
  // Stage i, 0 <= i < stageCount().
  const FloatSmootherStage& stage(int32_t i) const { return m_stages[i]; }

 private:
  GrowArray<FloatSmootherStage> m_stages;
  float m_output = 0.0f;
};
