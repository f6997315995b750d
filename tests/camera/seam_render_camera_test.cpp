// The seam camera's render side: the view record is the placement, and the
// shaders' matrices project what lies ahead of the camera into the device's
// clip space (depth 0 on the near plane, 1 on the far plane).
#include "camera/seam_render_camera.h"

#include <gtest/gtest.h>

#include "camera/scene_camera_seam.h"
#include "render/vertex_data.h"

namespace {

// Row vector (x, y, z, 1) times m.
void project(const platform::D3DMATRIX& m, const Vector3& p, float out[4]) {
  const float in[4] = {p.x, p.y, p.z, 1.0f};
  for (int c = 0; c < 4; ++c) {
    out[c] = 0.0f;
    for (int r = 0; r < 4; ++r) out[c] += in[r] * m.m[r][c];
  }
}

TEST(SeamRenderCameraTest, TheMatricesProjectWhatLiesAheadOfThePlacement) {
  SceneCameraSeam camera("camera");
  Matrix34 placement(1.0f);
  placement.t = Vector3(3.0f, 1.0f, 5.0f);
  camera.place(placement);
  SeamRenderCamera render(camera);
  EXPECT_EQ(&camera.transform(), &render.viewRecord());
  EXPECT_EQ(nullptr, render.depthOfField());

  ShaderSharedValues values;
  render.copyCameraMatrices(values);
  const struct {
    const char* what;
    Vector3 point;
    float x, y, depth;
  } cases[] = {
      {"straight ahead on the near plane", Vector3(3.0f, 1.0f, 5.0f - SceneCameraSeam::kNear), 0.0f,
       0.0f, 0.0f},
      {"straight ahead on the far plane", Vector3(3.0f, 1.0f, 5.0f - SceneCameraSeam::kFar), 0.0f,
       0.0f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float clip[4];
    project(values.viewProjection, c.point, clip);
    ASSERT_GT(clip[3], 0.0f);
    EXPECT_NEAR(c.x, clip[0] / clip[3], 1e-4f);
    EXPECT_NEAR(c.y, clip[1] / clip[3], 1e-4f);
    EXPECT_NEAR(c.depth, clip[2] / clip[3], 1e-4f);
  }
  // A point on the right edge of the horizontal opening lands on x = 1, one
  // on the upper edge on y = 1.
  const float d = 10.0f;
  const float halfWidth = d * std::tan(SceneCameraSeam::kHorizontalFov * 0.5f * 0.0174532925f);
  const float halfHeight = d * std::tan(SceneCameraSeam::kVerticalFov * 0.5f * 0.0174532925f);
  float clip[4];
  project(values.viewProjection, Vector3(3.0f + halfWidth, 1.0f + halfHeight, 5.0f - d), clip);
  EXPECT_NEAR(1.0f, clip[0] / clip[3], 1e-4f);
  EXPECT_NEAR(1.0f, clip[1] / clip[3], 1e-4f);

  // The inverse view takes the camera's origin back to its position.
  platform::D3DMATRIX round;
  multiplyMatrices(values.view, values.viewInverse, round);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(r == c ? 1.0f : 0.0f, round.m[r][c], 1e-5f);
  }
}

}  // namespace
