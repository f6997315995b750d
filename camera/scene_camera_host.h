// What the scene camera asks of the application above it: the camera mode
// and its forced-player flag, the screen action and screen sprite under the
// pointer, the focus target, the activity flag, the depth-of-field record and
// the lookups of camera shots, the camera mask and the script-call queue of
// the automatic camera. The application connects its own; without it the
// camera runs in mode "Observer" with nothing under the pointer.
#pragma once

#include <cstdint>
#include <string>

#include "camera/camera_shots.h"
#include "core/game_time.h"
#include "core/matrix34.h"

class ScriptCall;

class SceneCameraHost {
 public:
  virtual ~SceneCameraHost() = default;
  // The stored camera mode (0..11) and the forced-player flag.
  virtual int32_t storedCameraMode() const { return 0; }
  virtual bool forcedPlayer() const { return false; }
  // The mode in force: "Player" (11) while the flag is set.
  int32_t effectiveCameraMode() const { return forcedPlayer() ? 11 : storedCameraMode(); }
  // The application's applyCameraMode / forceCameraMode; the second sets
  // the forced-player flag first. `releaseForcedPlayer` clears the flag and
  // applies the mode with its rig flag clear.
  virtual void applyCameraMode(bool resetRig, const TimeFrame& frame) {
    (void)resetRig, (void)frame;
  }
  virtual void forceCameraMode(const TimeFrame& frame) { (void)frame; }
  virtual void releaseForcedPlayer(const TimeFrame& frame) { (void)frame; }
  // The screen action under the pointer, -1 for none.
  virtual int32_t actionAtCursor() { return -1; }
  // The focus target in view of the pose; false leaves the pose.
  virtual bool collectModelsInView(Matrix34& pose) {
    (void)pose;
    return false;
  }
  // The camera pose of the screen sprite of the current screen; false
  // without one.
  virtual bool screenSpritePose(Matrix34& pose) {
    (void)pose;
    return false;
  }
  // The current activity's flag: the camera draws only while it is set.
  virtual bool activityFlag() const { return true; }
  // The application's depth-of-field record (at least eight floats), null
  // for none.
  virtual float* cameraDefaults() { return nullptr; }
  // Objects, bones and camera waypoints for camera shots.
  virtual CameraShotWorld& shotWorld();
  // The camera mask the automatic camera reads each frame (at most 127
  // characters). Unless overridden: the mask the World's scripts set, or
  // "auto" (the application's first value) while they have no application.
  virtual std::string cameraMask() const;
  // Queues the script call under the label (at most 127 characters); true
  // when queued. Unless overridden: on the script engine's queue, false
  // without one.
  virtual bool queueScriptEvent(const ScriptCall& call, const char* label);
};

// The connected host, or the default one.
SceneCameraHost& sceneCameraHost();
// Null disconnects.
void setSceneCameraHost(SceneCameraHost* host);
// Whether a host is connected (not the default one).
bool sceneCameraHostConnected();
