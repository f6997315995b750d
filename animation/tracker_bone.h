// The bones the head tracker turns (spine, head, eyes) and the per-bone
// record the bone table keeps for each of them: the wander mode, the
// tracker weight from the bone map, the look range and the smoother that
// eases the bone towards its target.
#pragma once

#include <cstdint>

#include "core/quad_smoother.h"

class AnimationMapData;

// One row of the fixed table of tracked bones.
struct TrackerBoneKind {
  const char* bone;  // compared exactly
  int32_t mode;      // 0 eyes, 1 head, 2 spine
  float weightFactor;
  float rangeFactor;
  float spare;
  int32_t stages;
  float firstDelay;
  float delayStep;
};

constexpr int32_t kTrackerBoneKinds = 6;
const TrackerBoneKind& trackerBoneKind(int32_t kind);

// The index of the table row whose bone is exactly `name`, or -1.
int32_t findTrackerBoneKind(const char* name);

struct TrackerBoneRecord {
  static constexpr uint32_t kSmoothingStarted = 1;

  TrackerBoneRecord() = default;
  ~TrackerBoneRecord() { smoother.release(); }
  TrackerBoneRecord(TrackerBoneRecord&&) noexcept = default;
  TrackerBoneRecord& operator=(TrackerBoneRecord&&) noexcept = default;

  // False when the map lacks the bone, the kind is not a table row, or the
  // map's tracker weight times the kind's factor is 0; otherwise the fields
  // come from the kind with that product as the weight, and the smoother is
  // left for the caller to size.
  bool init(const AnimationMapData& map, int32_t kind, const char* boneName);

  uint32_t flags = 0;
  int32_t mode = 0;
  QuadSmoother smoother;
  float weight = 0.0f;
  float rangeFactor = 0.0f;
  float spare = 0.0f;
  int32_t stages = 0;
  float firstDelay = 0.0f;
  float delayStep = 0.0f;
};
