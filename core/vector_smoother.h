// The cascaded smoother of a `Vector3` (camera and character positions), with
// its stream form for saved games. The stage rule is the float smoother's;
// a stage stamped exactly 0 counts as stamped now, so a chain whose stamps
// were cleared (after a load) restarts at the current time.
#pragma once

#include <cstdint>

#include "core/data_stream.h"
#include "core/float_smoother.h"
#include "core/game_time.h"
#include "core/grow_array.h"
#include "core/vector3.h"

struct VectorSmootherStage {
  float delay;  // seconds
  Vector3 value;
  double time;  // time stamp, seconds of the game clock; 0: not stamped
};
static_assert(sizeof(VectorSmootherStage) == 24, "a vector stage is a 24-byte record");

class VectorSmoother {
 public:
  // Saved stage counts above this are refused as damaged data.
  static constexpr uint32_t kMaxStoredStages = 64;

  VectorSmoother() = default;
  ~VectorSmoother();
  VectorSmoother(const VectorSmoother&) = delete;
  VectorSmoother& operator=(const VectorSmoother&) = delete;
  VectorSmoother(VectorSmoother&&) noexcept = default;
  VectorSmoother& operator=(VectorSmoother&&) noexcept = default;

  // Sizes the chain (new stages zero) and gives stage i the delay
  // firstDelay + i·step; the stage count.
  int32_t resize(int32_t count, float firstDelay, float step);
  // Frees the stages; owners call this (or resize to 0) before destruction.
  void release() { m_stages.release(); }

  // The stage takes the vector stamped now; false for a stage outside the
  // chain. A new target is stage 0 set this way, then `update`.
  bool setStage(int32_t stage, const Vector3& value, const TimeFrame& time);
  // Moves stages 1 to n − 1 along the chain; the output is the last stage.
  void update(const TimeFrame& time);
  // Every stage and the output take the vector, stamped now.
  void reset(const Vector3& value, const TimeFrame& time);
  // Every stamp becomes 0 (not stamped).
  void clearTimes();

  // Stream form: f64 spare, output, u32 stage count, 24-byte stages. The
  // bytes written, or the first negative error.
  int32_t write(DataStream& stream) const;
  // Replaces the chain by the stored one, with every stamp cleared. On
  // damaged data the error is logged, the chain is left empty (the other
  // fields unchanged) and the result is negative.
  int32_t read(DataStream& stream);

  const Vector3& output() const { return m_output; }
  int32_t stageCount() const { return m_stages.count(); }
  // Stage i, 0 <= i < stageCount().
  const VectorSmootherStage& stage(int32_t i) const { return m_stages[i]; }
  // A value no operation reads; it is saved and loaded with the smoother so
  // that an owner may give it a use.
  double spare() const { return m_spare; }
  void setSpare(double value) { m_spare = value; }

 private:
  double m_spare = 0.0;
  GrowArray<VectorSmootherStage> m_stages;
  Vector3 m_output;
};
