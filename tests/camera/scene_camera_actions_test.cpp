// The seam camera's share of action points: its projection onto the back
// buffer, the offers it records and the action range it lends and restores.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "camera/scene_camera_seam.h"
#include "objects/model.h"
#include "objects/model_resource.h"
#include "render/video_system.h"
#include "tests/objects/test_game_objects.h"

namespace {

// Puts a video system with an 800 x 600 back buffer in g_video and checks a bare seam camera
// against it. Projection reads the buffer size through that global, so the fixture saves the old
// pointer and restores it before its own video system is destroyed. The range and offer tests call
// through the SceneCamera interface and look at the results on the seam, where the second range
// and the list of offers can be seen.
class SceneCameraActionsTest : public ::testing::Test {
 protected:
  SceneCameraActionsTest() : saved(g_video) {
    video.device.backBufferWidth = 800.0f;
    video.device.backBufferHeight = 600.0f;
    g_video = &video;
  }
  ~SceneCameraActionsTest() override { g_video = saved; }

  VideoSystem video;
  VideoSystem* saved;
  SceneCameraSeam camera{"camera"};
};

TEST_F(SceneCameraActionsTest, ProjectsTheFrustumOntoTheBackBuffer) {
  // Half angles 37.5 and 30 degrees: tan 0.7673270 and 0.5773503.
  const struct {
    Vector3 cameraAt;
    Vector3 point;
    bool projected;
    float x, y;
  } cases[] = {
      {Vector3(0, 0, 0), Vector3(0, 0, -10), true, 400.0f, 300.0f},
      {Vector3(0, 0, 0), Vector3(7.673270f, 0, -10), true, 800.0f, 300.0f},  // right edge
      {Vector3(0, 0, 0), Vector3(-3.836635f, 0, -5), true, 0.0f, 300.0f},    // left edge
      {Vector3(0, 0, 0), Vector3(0, 5.773503f, -10), true, 400.0f, 0.0f},    // top edge
      {Vector3(0, 0, 0), Vector3(0, -2.8867515f, -10), true, 400.0f, 450.0f},
      {Vector3(0, 0, 0), Vector3(0, 0, 10), false, 0.0f, 0.0f},  // behind
      {Vector3(0, 0, 0), Vector3(1, 1, 0), false, 0.0f, 0.0f},   // on the camera plane
      {Vector3(100, 0, 0), Vector3(100, 0, -3), true, 400.0f, 300.0f},
  };
  // The camera looks along -z and screen y grows downwards. A point at depth d lands at x = 400 +
  // 400 * px / (d * 0.7673270) and y = 300 - 300 * py / (d * 0.5773503), with px and py relative
  // to the camera. For (0, -2.8867515, -10) that is 300 + 300 * 0.5 = 450.
  for (const auto& c : cases) {
    Matrix34 placement(1.0f);
    placement.t = c.cameraAt;
    camera.place(placement);
    // Starts at -1, a value no case expects, so outputs left unwritten cannot pass as the 0 of the
    // left or top edge.
    float x = -1.0f, y = -1.0f;
    EXPECT_EQ(c.projected, camera.worldToScreen(c.point, x, y)) << c.point.x << " " << c.point.z;
    if (!c.projected) continue;
    EXPECT_NEAR(c.x, x, 0.01f) << c.point.x << " " << c.point.y;
    EXPECT_NEAR(c.y, y, 0.01f) << c.point.x << " " << c.point.y;
  }
}

TEST_F(SceneCameraActionsTest, WithoutADeviceNothingIsProjected) {
  // The fixture's destructor puts the saved pointer back, so the test need not restore it.
  g_video = nullptr;
  float x = 0.0f, y = 0.0f;
  EXPECT_FALSE(camera.worldToScreen(Vector3(0, 0, -10), x, y));
}

TEST_F(SceneCameraActionsTest, LendsItsActionRangeAndRestoresItsOwn) {
  camera.setOwnActionRange(4.0f);
  SceneCamera& seen = camera;
  seen.setActionRange(7.5f, 1.5f);
  EXPECT_FLOAT_EQ(7.5f, seen.actionRange());
  EXPECT_FLOAT_EQ(1.5f, camera.secondActionRange());
  // Ends the loan of both values: the range returns to the camera's own 4.0, and the second one,
  // which has no own value here, to 0.
  seen.resetActionRange();
  EXPECT_FLOAT_EQ(4.0f, seen.actionRange());
  EXPECT_FLOAT_EQ(0.0f, camera.secondActionRange());
}

TEST_F(SceneCameraActionsTest, RecordsOffersNewestLastWithinItsLimit) {
  RepositoryScope repository;
  ModelResource resource("crate");
  std::unique_ptr<Model> model(resource.createModel(nullptr, "crate_1", false));
  ASSERT_NE(nullptr, model);
  SceneCamera& seen = camera;
  seen.offerActionPoint(*model, 2);
  ASSERT_EQ(1u, camera.offers().size());
  EXPECT_EQ(model.get(), camera.offers()[0].model.get());
  EXPECT_EQ(2, camera.offers()[0].index);
  // With the offer above this makes kMaxOffers + 6 in all. The last index is kMaxOffers + 4 and
  // must be at the back, so a full list drops older offers and does not refuse new ones.
  for (int i = 0; i < int(SceneCameraSeam::kMaxOffers) + 5; ++i) seen.offerActionPoint(*model, i);
  EXPECT_EQ(SceneCameraSeam::kMaxOffers, camera.offers().size());
  EXPECT_EQ(int(SceneCameraSeam::kMaxOffers) + 4, camera.offers().back().index);
  camera.clearOffers();
  EXPECT_TRUE(camera.offers().empty());
  model->release();
}

}  // namespace
