// The seam camera's game side: the ray through a screen point, which the
// projection onto the screen inverts, and the shots, blender, effects,
// target and camera mode of a camera that has none of them yet.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera_shots.h"
#include "camera/scene_camera_seam.h"
#include "render/video_system.h"

namespace {

// Each test gets an 800 x 600 back buffer through the global video system, which puts the middle
// of the screen at pixel (400, 300).
class SeamGameCameraTest : public ::testing::Test {
 protected:
  // The old pointer is taken in the initialiser list, before the body overwrites it. The
  // destructor puts it back, so the global does not keep pointing at a destroyed member, even when
  // a test has set it to null meanwhile.
  SeamGameCameraTest() : saved(g_video) {
    video.device.backBufferWidth = 800.0f;
    video.device.backBufferHeight = 600.0f;
    g_video = &video;
  }
  ~SeamGameCameraTest() override { g_video = saved; }

  VideoSystem video;
  VideoSystem* saved;
  SceneCameraSeam camera{"camera"};
};

// A placement at `t` turned `angle` radians about the vertical axis.
Matrix34 turnedAt(const Vector3& t, float angle) {
  Matrix34 m(1.0f);
  m.axes.row[0] = Vector3(std::cos(angle), 0.0f, -std::sin(angle));
  m.axes.row[2] = Vector3(std::sin(angle), 0.0f, std::cos(angle));
  m.t = t;
  return m;
}

TEST_F(SeamGameCameraTest, TheRayStartsOnTheNearPlaneAndLeadsThroughThePixel) {
  // Half angles 37.5 and 30 degrees: tan 0.7673270 and 0.5773503.
  const struct {
    float x, y;
    Vector3 direction;  // unturned camera at the origin
  } cases[] = {
      {400.0f, 300.0f, Vector3(0.0f, 0.0f, -1.0f)},
      {800.0f, 300.0f, Vector3(0.7673270f, 0.0f, -1.0f)},
      {0.0f, 300.0f, Vector3(-0.7673270f, 0.0f, -1.0f)},
      {400.0f, 0.0f, Vector3(0.0f, 0.5773503f, -1.0f)},
      {400.0f, 450.0f, Vector3(0.0f, -0.2886751f, -1.0f)},
  };
  for (const auto& c : cases) {
    Vector3 origin, direction;
    // A pixel's offset from the middle is scaled by the tangent of the half angle, with y counted
    // downwards: at y = 450 the direction's y is (300 - 450) / 300 * 0.5773503 = -0.2886751.
    ASSERT_TRUE(camera.screenToRay(c.x, c.y, origin, direction)) << c.x << " " << c.y;
    const Vector3& d = c.direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    EXPECT_NEAR(d.x / length, direction.x, 1e-5f) << c.x << " " << c.y;
    EXPECT_NEAR(d.y / length, direction.y, 1e-5f) << c.x << " " << c.y;
    EXPECT_NEAR(d.z / length, direction.z, 1e-5f) << c.x << " " << c.y;
    // The expected directions have z = -1 before normalising, so multiplying them by the near
    // distance gives the point where the ray crosses the near plane.
    EXPECT_NEAR(-SceneCameraSeam::kNear, origin.z, 1e-6f);
    EXPECT_NEAR(d.x * SceneCameraSeam::kNear, origin.x, 1e-6f);
    EXPECT_NEAR(d.y * SceneCameraSeam::kNear, origin.y, 1e-6f);
  }
}

TEST_F(SeamGameCameraTest, APointAlongTheRayProjectsBackOntoItsPixel) {
  camera.place(turnedAt(Vector3(3.0f, 1.5f, -2.0f), 0.7f));
  const float pixels[][2] = {{400, 300}, {10, 20}, {790, 590}, {123.5f, 456.25f}};
  for (const auto& p : pixels) {
    Vector3 origin, direction;
    ASSERT_TRUE(camera.screenToRay(p[0], p[1], origin, direction));
    // Any point further along the ray has to land on the same pixel; 7 units is just a distance
    // beyond the near plane.
    Vector3 point(origin.x + 7.0f * direction.x, origin.y + 7.0f * direction.y,
                  origin.z + 7.0f * direction.z);
    float x = -1.0f, y = -1.0f;
    ASSERT_TRUE(camera.worldToScreen(point, x, y));
    EXPECT_NEAR(p[0], x, 0.01f);
    EXPECT_NEAR(p[1], y, 0.01f);
    // The origin is where the ray meets the near plane.
    Vector3 local = origin;
    // The camera is moved and turned, so the near distance shows only in view space, not in world
    // z.
    camera.viewFrustum().view().transformPoint(local);
    EXPECT_NEAR(-SceneCameraSeam::kNear, local.z, 1e-5f);
  }
}

TEST_F(SeamGameCameraTest, WithoutABackBufferThereIsNoRay) {
  Vector3 origin(9, 9, 9), direction(9, 9, 9);
  // A zero width alone is enough to refuse the ray, as the height is still 600.
  video.device.backBufferWidth = 0.0f;
  EXPECT_FALSE(camera.screenToRay(10, 10, origin, direction));
  g_video = nullptr;
  EXPECT_FALSE(camera.screenToRay(10, 10, origin, direction));
}

TEST_F(SeamGameCameraTest, OnlyBracketGroupsParseIntoShots) {
  CameraShotList shots;
  // The same list takes each text in turn, so it also has to stay empty after every refusal.
  for (const char* text : {"", "shot", "shot camera1 2.0", "\x01\xff garbage"}) {
    EXPECT_FALSE(shots.parse(text)) << text;
    EXPECT_TRUE(shots.empty());
  }
  EXPECT_TRUE(shots.parse("[camera1]"));
  EXPECT_EQ(1u, shots.size());
}

TEST_F(SeamGameCameraTest, HoldsNothingFollowsNothingAndCountsTheModeApplications) {
  GameCamera& game = camera;
  EXPECT_STREQ("camera", game.cameraName());
  EXPECT_TRUE(game.targetHandle().isNull());
  EXPECT_EQ(0u, game.blender().itemCount());
  EXPECT_EQ(0u, game.commandHandler().size());
  CameraShotList shots;
  EXPECT_FALSE(game.blender().pushShots(game, shots, TimeFrame()));
  EXPECT_FALSE(game.setEffectByName("blur"));
  EXPECT_EQ(0, camera.modeApplications());
  game.applyCameraMode(TimeFrame(), true);
  game.applyCameraMode(TimeFrame(), false);
  // Both calls count, while the reset flag is that of the last call: true, then false, leaves
  // false.
  EXPECT_EQ(2, camera.modeApplications());
  EXPECT_FALSE(camera.lastModeReset());
  EXPECT_EQ(&game, gameCameraOf(&camera));
}

}  // namespace
