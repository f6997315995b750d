// A scene camera without a scene, with an application double that the test
// steers: the camera mode and its forced-player flag, the screen action under
// the pointer, the screen sprite's pose, the focus target and one camera
// waypoint for shots.
#pragma once

#include <map>
#include <string>

#include "camera/scene_camera.h"
#include "camera/scene_camera_host.h"
#include "camera/scene_camera_settings.h"
#include "core/camera_modes.h"
#include "core/game_time.h"

class TestCameraShotWorld : public CameraShotWorld {
 public:
  Lookup objectPose(const char* object, const char*, Matrix34& out) override {
    auto it = objects.find(object);
    if (it == objects.end()) return Lookup::NoObject;
    out = it->second;
    return Lookup::Found;
  }
  bool cameraWaypoint(const char* name, Matrix34& out) override {
    auto it = waypoints.find(name);
    if (it == waypoints.end()) return false;
    out = it->second;
    return true;
  }
  float randomUnit() override { return 0.5f; }

  std::map<std::string, Matrix34> objects;
  std::map<std::string, Matrix34> waypoints;
};

class TestSceneCameraHost : public SceneCameraHost {
 public:
  int32_t storedCameraMode() const override { return mode; }
  bool forcedPlayer() const override { return forced; }
  void applyCameraMode(bool resetRig, const TimeFrame&) override {
    ++applications;
    lastReset = resetRig;
  }
  void forceCameraMode(const TimeFrame& frame) override {
    forced = true;
    applyCameraMode(false, frame);
  }
  void releaseForcedPlayer(const TimeFrame& frame) override {
    forced = false;
    applyCameraMode(false, frame);
  }
  int32_t actionAtCursor() override { return action; }
  bool collectModelsInView(Matrix34& pose) override {
    if (!hasFocusTarget) return false;
    pose = focusTarget;
    return true;
  }
  bool screenSpritePose(Matrix34& pose) override {
    if (!hasScreen) return false;
    pose = screen;
    return true;
  }
  bool activityFlag() const override { return activity; }
  float* cameraDefaults() override { return defaults; }
  CameraShotWorld& shotWorld() override { return world; }

  int32_t mode = CAMERA_MODE_GAME;
  bool forced = false;
  int32_t applications = 0;
  bool lastReset = false;
  int32_t action = -1;
  bool hasFocusTarget = false;
  Matrix34 focusTarget{1.0f};
  bool hasScreen = false;
  Matrix34 screen{1.0f};
  bool activity = true;
  float defaults[16] = {};
  TestCameraShotWorld world;
};

// Installs the host and fresh settings for the test's lifetime.
class SceneCameraHostScope {
 public:
  SceneCameraHostScope() {
    CameraDefaults::fill(host.defaults);
    setSceneCameraHost(&host);
    saved = sceneCameraSettings();
    sceneCameraSettings() = SceneCameraSettings();
  }
  ~SceneCameraHostScope() {
    setSceneCameraHost(nullptr);
    sceneCameraSettings() = saved;
  }
  SceneCameraHostScope(const SceneCameraHostScope&) = delete;
  SceneCameraHostScope& operator=(const SceneCameraHostScope&) = delete;

  TestSceneCameraHost host;
  SceneCameraSettings saved;
};

// A frame whose three clocks stand at `total` and moved by `delta`.
inline TimeFrame cameraTestFrame(double total, double delta) {
  TimeFrame frame;
  for (auto& clock : frame.clocks) {
    clock.total = total;
    clock.delta = delta;
  }
  return frame;
}

// A pose at `position` looking along `forward` (its z axis is minus that),
// with y up.
inline Matrix34 cameraLookingAlong(const Vector3& position, const Vector3& forward) {
  Matrix34 pose(1.0f);
  const float length = forward.length();
  const Vector3 z(-forward.x / length, -forward.y / length, -forward.z / length);
  Vector3 x = cross(Vector3(0.0f, 1.0f, 0.0f), z);
  const float xl = x.length();
  x = Vector3(x.x / xl, x.y / xl, x.z / xl);
  pose.axes.row[0] = x;
  pose.axes.row[1] = cross(z, x);
  pose.axes.row[2] = z;
  pose.t = position;
  return pose;
}
