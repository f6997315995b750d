// The head tracker: what a model looks at (a dialog's point, the main
// character, the nearest model or its controller's goal) with a rhythm of
// looking and looking away, and the turn of each tracked bone towards that
// point at pose time, with a slow wander, an angle limit, a fade near the
// hands and the record's smoother. The "tracker" settings steer both.
#pragma once

#include <cstdint>

#include "core/game_time.h"
#include "core/vector3.h"

class Model;
class ModelAnimationComponent;
class BoneTable;
struct HeadTrackerState;
struct PoseTransform;
struct TrackerBoneRecord;

// Section "tracker". Three terms per wander axis (amplitude, phase speed);
// the eyes add a flick whose sum only counts beyond its limits.
struct TrackerSettings {
  Vector3 ampX{0.1f, 0.05f, 0.01f};
  Vector3 ampY{0.5f, 0.1f, 0.05f};
  Vector3 phaseX{2.0f, 8.0f, 16.0f};
  Vector3 phaseY{1.0f, 3.0f, 8.0f};
  Vector3 flickAmpX{0.5f, 0.5f, 1.0f};
  Vector3 flickLimX{-1.0f, 1.0f, 0.0f};  // z is read, not used
  Vector3 flickAmpY{1.0f, 0.5f, 1.0f};
  Vector3 flickLimY{-1.5f, 1.5f, 0.0f};  // z is read, not used
  Vector3 flickPhaseX{0.2f, 1.0f, 2.0f};
  Vector3 flickPhaseY{0.1f, 1.0f, 1.5f};
  Vector3 headAmpX{0.05f, -0.05f, 0.04f};
  Vector3 headPhaseX{-0.8f, -2.0f, 2.0f};
  Vector3 headAmpY{0.05f, -0.05f, 0.04f};
  Vector3 headPhaseY{3.0f, -2.0f, 2.5f};
  float angleLimit = 0.4f;  // times pi
  float minHandsDistance = 0.3f;
  float maxHandsDistance = 0.45f;
  float trackerResetTime = 0.0f;  // used by the layers
  bool traceControllerTarget = false;
};

TrackerSettings& trackerSettings();
// Reads section "tracker" (each key at its code default when unset) and
// hands "tracker_reset_time" to the layers.
void readTrackerSettings();

class HeadTracker {
 public:
  // Distances to the target below this keep the look going every frame.
  static constexpr float kCloseLook = 1.5f;
  // The main character is the candidate only within this of the model.
  static constexpr float kMainCharacterReach = 2.0f;

  HeadTracker(Model& model, HeadTrackerState& state) : m_model(model), m_state(state) {}

  // Once a frame: the target is chosen while the model wants its full pose,
  // else the model has none.
  void update(const TimeFrame& time);
  void updateTarget(const TimeFrame& time);
  // The point a bone at `bonePosition` (world) with look range `range`
  // looks at; false when it looks at nothing.
  bool lookPosition(Vector3& out, const Vector3& bonePosition, float range);

 private:
  Model& m_model;
  HeadTrackerState& m_state;
};

// 1 when no hand is within max_hands_distance of the model-space point, 0
// within min_hands_distance, linear in between.
float handsDistanceWeight(const BoneTable& table, const Vector3& bonePosition);
// The unit wander direction of the mode (0 eyes, 1 head, 2 spine) at `t`
// seconds; (0, 0, 0) for any other mode.
Vector3 idleLookDirection(int32_t mode, double t);
// Turns `current` (the bone's local pose) towards the tracker's point,
// within the limits, through the record's smoother. False, with `current`
// untouched, when the model cannot give the parent bone's world transform.
bool solveTracking(ModelAnimationComponent& component, TrackerBoneRecord& record,
                   PoseTransform& current, const PoseTransform& rest, int32_t boneIndex,
                   const TimeFrame& time, float handsWeight);
