// A game camera on a test scene: an owner that answers with a main
// character the test places and turns, the scene camera's pose, a waypoint
// set loaded from poses built in the test and an aim point under the
// pointer; a host that gives the camera mask and records the queued
// script calls; the game camera's settings restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "camera/game_camera.h"
#include "camera/game_camera_owner.h"
#include "camera/game_camera_settings.h"
#include "core/memory_stream.h"
#include "geometry/zelk_pose.h"
#include "render/world_data_items.h"
#include "script/script_call.h"
#include "tests/camera/scene_camera_fixture.h"
#include "world/scene_waypoints.h"
#include "world/waypoint_list.h"

class GameCameraTestOwner : public GameCameraOwner {
 public:
  const Matrix34& currentPose() const override { return pose; }
  // Straight down the z axis onto a 1024 x 768 screen, one pixel per
  // hundredth of a unit.
  bool worldToScreen(const Vector3& point, float& x, float& y) const override {
    x = 512.0f + point.x * 100.0f;
    y = 384.0f - point.y * 100.0f;
    return true;
  }
  bool mainCharacter(GameCameraCharacter& out) override {
    if (!hasCharacter) return false;
    out = character;
    // As the model gives it: x := z, z := minus x.
    const Matrix34& w = character.world;
    out.facingBasis = w;
    out.facingBasis.axes.row[0] = w.axes.row[2];
    out.facingBasis.axes.row[2] = Vector3(-w.axes.row[0].x, -w.axes.row[0].y, -w.axes.row[0].z);
    return true;
  }
  SceneWaypoints* waypointSet() override { return waypoints.get(); }
  bool pointerRay(Matrix34& out) override {
    if (!aimed) return false;
    out.t = aim;
    return true;
  }

  // The character at `position` facing `facing` (horizontal), its eyes
  // `eyes` above its feet.
  void placeCharacter(const Vector3& position, const Vector3& facing, float eyes = 1.6f) {
    hasCharacter = true;
    const float length = std::sqrt(facing.x * facing.x + facing.z * facing.z);
    const Vector3 x(facing.x / length, 0.0f, facing.z / length);
    character.world = Matrix34(1.0f);
    character.world.axes.row[0] = x;
    character.world.axes.row[1] = Vector3(0.0f, 1.0f, 0.0f);
    character.world.axes.row[2] = Vector3(-x.z, 0.0f, x.x);
    character.world.t = position;
    character.eyeHeight = eyes;
  }

  // The waypoint set the poses make through their text form and a ".wp",
  // over a resource "test" of its own.
  void setWaypoints(const std::vector<const ZelkPose*>& poses) {
    MemoryStream text;
    for (const ZelkPose* pose : poses) EXPECT_GT(pose->writeText(text), 0);
    text.seekTo(0);
    WaypointList list;
    list.readText(text, "test.txt");
    EXPECT_EQ(poses.size(), list.poses.size());
    MemoryStream bytes;
    EXPECT_GT(list.write(bytes), 0);
    bytes.seekTo(0);
    waypoints.reset();
    resource = std::make_unique<WaypointResource>("test");
    WorldDataReader<WaypointDataInstance>*& installed =
        WorldDataReader<WaypointDataInstance>::installed();
    WorldDataReader<WaypointDataInstance>* before = installed;
    installWaypointDataReader();
    EXPECT_TRUE(resource->holder.loadHeader(&bytes));
    installed = before;
    waypoints = std::make_unique<SceneWaypoints>(*resource, nullptr);
  }

  Matrix34 pose{1.0f};
  bool hasCharacter = false;
  GameCameraCharacter character;
  std::unique_ptr<WaypointResource> resource;
  std::unique_ptr<SceneWaypoints> waypoints;
  bool aimed = false;
  Vector3 aim;
};

// The host of the automatic camera: its mask and the calls it queued.
class GameCameraTestHost : public TestSceneCameraHost {
 public:
  std::string cameraMask() const override { return mask; }
  bool queueScriptEvent(const ScriptCall& call, const char* label) override {
    queued.push_back(std::string(call.name()) + "|" + label);
    return true;
  }
  // How many calls of the function were queued, and forgets them.
  int take(const std::string& function) {
    int n = 0;
    for (const std::string& call : queued)
      n += call.compare(0, function.size() + 1, function + "|") == 0;
    queued.clear();
    return n;
  }

  std::string mask = "auto";
  std::vector<std::string> queued;
};

class GameCameraFixture : public ::testing::Test {
 protected:
  GameCameraFixture() : savedSettings(gameCameraSettings()) {
    gameCameraSettings() = GameCameraSettings();
    setSceneCameraHost(&host);
  }
  ~GameCameraFixture() override {
    setSceneCameraHost(nullptr);
    gameCameraSettings() = savedSettings;
  }

  // A frame `step` seconds after the last one.
  TimeFrame next(double step = 0.04) {
    now += step;
    return cameraTestFrame(now, step);
  }
  // One frame of the automatic camera; the pose, or a pose of NaN when it
  // gives none.
  Matrix34 frame(GameCamera& camera, double step = 0.04) {
    Matrix34 out(1.0f);
    if (!camera.fetchPose(out, next(step))) out.t = Vector3(NAN, NAN, NAN);
    owner.pose = out;
    return out;
  }

  GameCameraSettings savedSettings;
  GameCameraTestHost host;
  GameCameraTestOwner owner;
  double now = 10.0;
};

// A camera waypoint at `position` looking along `forward` (its +z axis).
inline std::unique_ptr<ZelkPose_Camera> testCameraWaypoint(const char* name,
                                                           const Vector3& position,
                                                           const Vector3& forward) {
  auto pose = std::make_unique<ZelkPose_Camera>();
  pose->setName(name);
  const Matrix34 looking = cameraLookingAlong(position, forward);
  // The scene camera's frame looks along minus z; a waypoint along +z.
  pose->transform = looking;
  pose->transform.axes.row[2].scaleVector3(-1.0f);
  pose->transform.axes.row[0].scaleVector3(-1.0f);
  return pose;
}

// An area volume over the rectangle [x0, x1] x [z0, z1] at height 0.
inline std::unique_ptr<ZelkPose_Volume> testAreaVolume(const char* name, float x0, float x1,
                                                       float z0, float z1) {
  auto pose = std::make_unique<ZelkPose_Volume>();
  pose->setName(name);
  pose->transform = Matrix34(1.0f);
  // The fan's apex inside, off the round numbers that tests stand on.
  pose->transform.t = Vector3(x0 + (x1 - x0) * 0.413f, 0.0f, z0 + (z1 - z0) * 0.437f);
  pose->outline.resize(4);
  pose->outline[0] = Vector3(x0, 0.0f, z0);
  pose->outline[1] = Vector3(x1, 0.0f, z0);
  pose->outline[2] = Vector3(x1, 0.0f, z1);
  pose->outline[3] = Vector3(x0, 0.0f, z1);
  return pose;
}

inline float testFlatDistance(const Vector3& a, const Vector3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}
