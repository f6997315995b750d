// The game-world facade's cameras, poses, links and script events: the
// scene camera by name, its shots and effects, the fixed camera rig, the
// camera mode and mask it owns with the view-test flag, light sets by
// target, poses of named things and object links (game_world_cameras.cpp,
// game_world_poses.cpp). A camera name selects that camera as the scene's
// current one; null asks for the current camera. Its context is the
// application's flag word and the facade's lookups of named things.
#pragma once

#include <cstdint>
#include <string>

#include "core/camera_modes.h"
#include "core/game_time.h"
#include "core/matrix34.h"
#include "objects/object_handle.h"

class CameraShotList;
class GameWorld;
class Intersection;
class SceneCameraView;
class ScriptCall;

class GameWorldCameras {
 public:
  GameWorldCameras(uint32_t& applicationFlags, GameWorld& world)
      : m_flags(applicationFlags), m_world(world) {}
  GameWorldCameras(const GameWorldCameras&) = delete;
  GameWorldCameras& operator=(const GameWorldCameras&) = delete;

  // Flag-word bit kept for the camera modes 1 (Game) and 4 (Fixed).
  static constexpr uint32_t kGameViewFlag = 0x20;
  // getPose options.
  static constexpr uint32_t kPoseMarkModel = 2;
  static constexpr uint32_t kPoseBoneFallback = 4;
  static constexpr uint32_t kPosePreferNamedBone = 8;
  static constexpr uint32_t kPoseRefuseFallback = 16;

  // None while the game core loads a scene or a game, without a scene, and
  // for a name the scene has no camera of.
  SceneCameraView* sceneCamera(const char* name);
  bool cameraSeesVolume(const Intersection& volume, const char* cameraName);
  bool clearCameraStack(const TimeFrame& frame, const char* cameraName);
  bool runCameraShots(const CameraShotList& shots, const TimeFrame& frame, const char* cameraName);
  bool runCameraCommand(const char* command, const TimeFrame& frame, const char* cameraName);
  bool setCameraEffect(const char* effect, const char* cameraName);
  ObjectHandle cameraTarget(const char* cameraName);
  // The name of the current scene camera's action layer in the scene's
  // current screen, or "none".
  std::string cameraActionLayer();
  // The object the current scene camera's action cursor points at and its
  // action point chosen by the target's high byte: "none" and "" without.
  std::string cameraActionModel();
  std::string cameraActionName();
  // The input's second (fixed) camera rig at the camera waypoint's pose.
  bool setFixedCameraWaypoint(const char* waypoint, float distance);
  // False, logged, for a mode outside 0..11; the same mode changes nothing.
  bool setCameraMode(int32_t mode, const TimeFrame& frame);
  // The effective mode becomes Player for good.
  bool forceCameraMode(const TimeFrame& frame);
  // The input, the main controller, the scene camera and the view-test
  // flag take the stored mode; true.
  bool applyCameraMode(bool reset, const TimeFrame& frame);
  // At most 127 characters; true.
  bool setCameraMask(const char* mask);
  bool logCameraMask();
  bool switchScreen();
  // A null target sets the scene's default light set of the mode; else the
  // trigger area of that name, or the camera of that name.
  bool setSceneLightset(const char* name, int32_t mode, const char* target);
  // The world transform of "%camera%", an object ("object:bone" or `bone`
  // for one of its bones, axes turned) or a waypoint; options kPose*.
  bool getPose(Matrix34& out, const char* name, const char* bone, uint32_t options);
  ObjectHandle resolveDialogAlias(const char* name, int32_t options);
  // A null master unlinks the slave; a null transform links at twelve
  // zeros. A link that would close a loop of links is refused.
  void linkObjects(ObjectHandle slave, ObjectHandle master, const float* transform,
                   const char* bone);
  // Queues a script call, logging "<label>: Add script event <call>"; true.
  bool addScriptEvent(const ScriptCall& call, const char* label);
  bool addScriptEvent(const char* function, const char* label);

  // CAMERA_MODE_PLAYER while APP_FLAG_FORCE_PLAYER_CAMERA is set, else the
  // camera mode.
  int effectiveCameraMode() const;
  // False only in the still-frame camera mode.
  bool activityFlag() const { return cameraMode != CAMERA_MODE_STILLFRAME; }

  int32_t cameraMode = CAMERA_MODE_OBSERVER;
  std::string cameraMask = "auto";  // at most 127 characters

 private:
  uint32_t& m_flags;
  GameWorld& m_world;
};
