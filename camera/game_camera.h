// The game camera: the automatic camera that frames the main character in
// the "3d" camera mode, working from the camera waypoints of the scene.
// This is its data and its part of the scene camera's saved record; the
// selection of the active waypoint and the poses of the camera kinds build
// on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/matrix34.h"
#include "core/vector3.h"
#include "core/vector_smoother.h"
#include "geometry/zelk_pose.h"

class DataStream;
class SceneCamera;
struct TimeFrame;

// How the three vector smoothers of a game camera are chained: `count`
// stages, the first with `firstDelay` seconds, each further one `step`
// seconds longer.
struct GameCameraSmoothing {
  int32_t count = 3;
  float firstDelay = 0.9f;
  float step = 0.1f;
};

// A 128-byte name field (at most 127 characters and a terminator).
struct GameCameraName {
  char text[128];
};

// A camera waypoint as the game camera holds it: its place in the camera
// list, how far the main character is from it (or from its line), the
// number of its name, its kind and copies of its poses.
struct GameCameraSlot {
  int32_t index = -1;       // -1: none
  float distance = -1.0f;   // -1: none
  float parameter = 0.0f;
  int32_t kind = 0;         // ZelkPose_Camera::cameraKind
  ZelkPose_Camera pose;
  ZelkPose_Camera pose2;

  // Back to a slot that holds no camera.
  void clear();
};

class GameCamera {
 public:
  // The bits of flags().
  static constexpr int32_t kFlagChanged = 2;  // smoothers snap, the flyer places itself again
  static constexpr int32_t kFlagListErrorReported = 4;
  static constexpr int32_t kFlagFlyerPlaced = 8;
  static constexpr int32_t kFlagInCameraArea = 16;  // the main character stands in one
  static constexpr int32_t kFlagWorkingPosesSet = 32;
  static constexpr int32_t kFlagNoCursorHint = 8192;
  static constexpr int32_t kFlagNoCursorHintSignalled = 16384;

  static constexpr size_t kMaskSize = 128;
  static constexpr size_t kMaskMaxLength = kMaskSize - 1;

  // The smoothers are sized to `smoothing` here and after a failed read.
  explicit GameCamera(SceneCamera* owner, const GameCameraSmoothing& smoothing = {});
  ~GameCamera();
  GameCamera(const GameCamera&) = delete;
  GameCamera& operator=(const GameCamera&) = delete;

  // Frees the camera list, clears the mask and marks the camera changed.
  // Called when the camera mode is applied and before a load.
  void reinitialise();
  // The next update snaps instead of easing (a scene push, a new camera).
  void markChanged() { m_flags |= kFlagChanged; }

  // The automatic camera's pose for this frame, into `out`; false (and
  // `out` untouched) when it has none.
  bool fetchPose(Matrix34& out, const TimeFrame& frame);

  // The saved record: flags, the two working poses, the mask, the three
  // smoothers, the last position, the next mask, the active slot's numbers
  // and its two poses. The bytes moved, or the first negative result.
  int32_t write(DataStream& stream) const;
  // Reinitialises, then reads the record. A mask longer than 127
  // characters, a pose record of another kind and a damaged smoother are
  // refused (logged); after any failure the camera is as newly made, with
  // its changed flag set, and the result is negative.
  int32_t read(DataStream& stream);

  SceneCamera* owner() const { return m_owner; }
  int32_t flags() const { return m_flags; }
  void setFlags(int32_t flags) { m_flags = flags; }
  bool hasFlag(int32_t bit) const { return (m_flags & bit) != 0; }

  ZelkPose_Camera& workingPose() { return m_workingPose; }
  const ZelkPose_Camera& workingPose() const { return m_workingPose; }
  ZelkPose_Camera& workingPose2() { return m_workingPose2; }
  const ZelkPose_Camera& workingPose2() const { return m_workingPose2; }

  // Copies at most 127 characters.
  void setMask(const char* text);
  const char* mask() const { return m_mask; }
  void setNextMask(const char* text);
  const char* nextMask() const { return m_nextMask; }

  // The camera waypoints whose names begin with the mask; the scene owns
  // them.
  std::vector<ZelkPose_Camera*>& cameraList() { return m_cameraList; }
  const std::vector<ZelkPose_Camera*>& cameraList() const { return m_cameraList; }
  std::vector<GameCameraName>& maskPrefixes() { return m_maskPrefixes; }
  std::vector<GameCameraName>& areaNames() { return m_areaNames; }
  bool autoMask() const { return m_autoMask != 0; }
  void setAutoMask(bool on) { m_autoMask = on ? 1 : 0; }

  VectorSmoother& lookSmoother() { return m_lookSmoother; }
  const VectorSmoother& lookSmoother() const { return m_lookSmoother; }
  VectorSmoother& positionSmoother() { return m_positionSmoother; }
  const VectorSmoother& positionSmoother() const { return m_positionSmoother; }
  VectorSmoother& flyerSmoother() { return m_flyerSmoother; }
  const VectorSmoother& flyerSmoother() const { return m_flyerSmoother; }
  const GameCameraSmoothing& smoothing() const { return m_smoothing; }

  Vector3& lastPosition() { return m_lastPosition; }
  const Vector3& lastPosition() const { return m_lastPosition; }
  Vector3& lookPoint() { return m_lookPoint; }
  const Vector3& lookPoint() const { return m_lookPoint; }
  Vector3& anchor() { return m_anchor; }
  const Vector3& anchor() const { return m_anchor; }

  GameCameraSlot& active() { return m_active; }
  const GameCameraSlot& active() const { return m_active; }
  GameCameraSlot& candidate() { return m_candidate; }
  const GameCameraSlot& candidate() const { return m_candidate; }

 private:
  // Everything back to a new camera's values, the smoothers to fresh
  // chains; the flags become `flags`.
  void resetAll(int32_t flags);

  SceneCamera* m_owner;
  GameCameraSmoothing m_smoothing;
  int32_t m_flags = 0;
  ZelkPose_Camera m_workingPose;
  ZelkPose_Camera m_workingPose2;
  char m_mask[kMaskSize] = {};
  std::vector<ZelkPose_Camera*> m_cameraList;
  VectorSmoother m_lookSmoother;
  VectorSmoother m_positionSmoother;
  VectorSmoother m_flyerSmoother;
  Vector3 m_lastPosition;
  char m_nextMask[kMaskSize] = {};
  std::vector<GameCameraName> m_maskPrefixes;
  std::vector<GameCameraName> m_areaNames;
  uint8_t m_autoMask = 0;
  Vector3 m_lookPoint;
  Vector3 m_anchor;
  GameCameraSlot m_active;
  GameCameraSlot m_candidate;
};
