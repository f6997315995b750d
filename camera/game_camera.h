// The game camera: the automatic camera that frames the main character in
// the "3d" camera mode, working from the camera waypoints of the scene. Its
// data and saved record are in game_camera.cpp, the poses of the camera
// kinds in game_camera_kinds.cpp, and the choice of the active waypoint by
// areas, mask and distance with its script signals in game_camera_auto.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/matrix34.h"
#include "core/vector3.h"
#include "core/vector_smoother.h"
#include "geometry/zelk_pose.h"

class DataStream;
class GameCameraOwner;
struct TimeFrame;

// How the three vector smoothers of a game camera are chained: `count`
// stages, the first with `firstDelay` seconds, each further one `step`
// seconds longer.
struct GameCameraSmoothing {
  int32_t count = 3;
  float firstDelay = 0.9f;
  float step = 0.1f;

  // The chain the settings give now (smooth_count, smooth_delay,
  // smooth_step).
  static GameCameraSmoothing fromSettings();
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
  explicit GameCamera(GameCameraOwner* owner,
                      const GameCameraSmoothing& smoothing = GameCameraSmoothing::fromSettings());
  ~GameCamera();
  GameCamera(const GameCamera&) = delete;
  GameCamera& operator=(const GameCamera&) = delete;

  // Frees the camera list, clears the mask and marks the camera changed.
  // Called when the camera mode is applied and before a load.
  void reinitialise();
  // The next update snaps instead of easing (a scene push, a new camera).
  void markChanged() { m_flags |= kFlagChanged; }

  // -- choosing the camera (game_camera_auto.cpp) --
  // The automatic camera's pose for this frame, into `out`: the cursor-hint
  // signal of the last frame, the camera list, the choice, the camera-change
  // signal and the pose of the active camera's kind. False (and `out`
  // untouched) when no camera can be had.
  bool fetchPose(Matrix34& out, const TimeFrame& frame);
  // The next mask, then the camera waypoints whose names begin with it.
  // False, logged once per streak, without a mask or a waypoint set.
  bool buildCameraList();
  // The mask for this frame from the application's camera mask and the
  // areas that hold the main character, and whether the pointer shows a
  // cursor hint. False without a main character.
  bool computeNextMask(GameCameraName& out);
  // The nearest camera of the list becomes the active one (the built-in
  // flyer when the list is empty); false when none can be adopted.
  bool chooseCamera();
  // The camera prefix of an area volume: "2d>" and the volume's name from
  // its fourth character up to its first "#". A prefix that would not fit
  // 127 characters keeps the text alone (cut) and logs "Can't add string to
  // start : Out of pre-allocated buffer size".
  static GameCameraName cameraPrefixOf(const char* volumeName);
  // Fills the candidate slot from camera `index` of the list; -1 is the
  // built-in flyer. False for an index outside the list.
  bool evaluateCandidate(int32_t index);
  // The candidate becomes the active camera.
  void adoptCandidate();

  // -- the kinds (game_camera_kinds.cpp) --
  // The active camera's pose for this frame, by its kind; it moves the
  // working pose, and clears the changed flag.
  void computeKindPose(Matrix34& out, const TimeFrame& frame);
  // The look point: the main character, led along its facing by the
  // look-ahead, smoothed (snapped on a changed frame).
  void computeLookTarget(const Vector3& cameraPosition, const TimeFrame& frame);
  // Turns the pose's z axis towards the look point.
  void lookFrom(Matrix34& pose);
  // The axes from the z axis (the view direction): mode 1 takes the pitch of
  // the active waypoint, mode 2 keeps the direction.
  void orient(Matrix34& pose, int32_t mode) const;
  // Moves the pose back along its z axis by the active camera's parameter.
  void pullBack(Matrix34& pose) const;
  // Whether the last screen test found the character inside the dead zone.
  bool characterInDeadZone() const { return m_inDeadZone; }

  // The saved record: flags, the two working poses, the mask, the three
  // smoothers, the last position, the next mask, the active slot's numbers
  // and its two poses. Poses are stored as their camera payload (limits,
  // ranges, second pose): names and placements are not, so the frame after
  // a load is a camera change. The bytes moved, or the first negative
  // result.
  int32_t write(DataStream& stream) const;
  // Reinitialises, then reads the record. A stored mask longer than 127
  // characters keeps its first 127 (the rest is passed over); a damaged
  // smoother or a short record fails (logged by the part that fails), after
  // which the camera is as newly made, with its changed flag set, and the
  // result is negative.
  int32_t read(DataStream& stream);

  GameCameraOwner* owner() const { return m_owner; }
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
  // The flyer's steps of computeKindPose.
  void computeFlyerPose(Matrix34& pose, const TimeFrame& frame);
  // Queues a script call of the function without arguments.
  void queueSignal(const char* function, const char* label);
  // The main character's position, false without one (the origin then).
  bool characterPosition(Vector3& out) const;

  GameCameraOwner* m_owner;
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
  // Not saved: the last dead-zone test.
  bool m_inDeadZone = false;
};
