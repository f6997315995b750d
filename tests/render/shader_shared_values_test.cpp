// The shared shader values' per-render update: the camera's matrices are
// taken in every camera mode but Stillframe, which keeps the last 3D
// render's matrices in the values and in the cache's transforms.
#include <gtest/gtest.h>

#include <string>

#include "core/camera_modes.h"
#include "input/input_services.h"
#include "render/render_state_cache.h"
#include "render/shader_shared_values.h"

namespace {

class FixedMode : public InputApplicationService {
 public:
  int effectiveCameraMode() const override { return mode; }
  int mode = CAMERA_MODE_GAME;
};

// A scene camera whose matrices carry a marker value.
class MarkedCamera : public ShaderCameraSource {
 public:
  void copyCameraMatrices(ShaderSharedValues& values) override {
    values.view.m[3][0] = marker;
    values.viewInverse.m[3][0] = -marker;
    values.projection.m[2][3] = marker + 1.0f;
    values.viewProjection.m[0][1] = marker + 2.0f;
  }
  float marker = 0.0f;
};

class SharedValuesTest : public ::testing::Test {
 protected:
  SharedValuesTest() : saved(inputServices()) {
    inputServices().application = &app;
    cache.initialize();
  }
  ~SharedValuesTest() override { inputServices() = saved; }

  InputServices saved;
  FixedMode app;
  MarkedCamera camera;
  RenderStateCache cache;
  ShaderSharedValues values;
};

TEST_F(SharedValuesTest, StillframeKeepsTheLast3DMatrices) {
  struct Case {
    int mode;
    bool copies;
  };
  const Case cases[] = {
      {CAMERA_MODE_GAME, true},       {CAMERA_MODE_STILLFRAME, false},
      {CAMERA_MODE_PLAYER, true},     {CAMERA_MODE_MOVIE, true},
      {CAMERA_MODE_DIALOG, true},     {CAMERA_MODE_2D, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("camera mode " + std::to_string(c.mode));
    // The last 3D render saw marker 3.
    app.mode = CAMERA_MODE_GAME;
    camera.marker = 3.0f;
    values.update(&cache, &camera);
    ASSERT_EQ(3.0f, values.view.m[3][0]);

    app.mode = c.mode;
    camera.marker = 9.0f;
    values.update(&cache, &camera);
    const float expected = c.copies ? 9.0f : 3.0f;
    EXPECT_EQ(expected, values.view.m[3][0]);
    EXPECT_EQ(-expected, values.viewInverse.m[3][0]);
    EXPECT_EQ(expected + 1.0f, values.projection.m[2][3]);
    EXPECT_EQ(expected + 2.0f, values.viewProjection.m[0][1]);
    EXPECT_EQ(expected, cache.transform(platform::D3DTS_VIEW).m[3][0]);
    EXPECT_EQ(expected + 1.0f, cache.transform(platform::D3DTS_PROJECTION).m[2][3]);
  }
}

TEST_F(SharedValuesTest, WithoutACameraOrAnApplicationTheMatricesFollowWhatThereIs) {
  camera.marker = 4.0f;
  values.update(&cache, &camera);
  // No scene camera: the previous matrices stay.
  values.update(&cache, nullptr);
  EXPECT_EQ(4.0f, values.view.m[3][0]);
  // No application connected: not a still frame, so the camera is copied.
  inputServices().application = nullptr;
  camera.marker = 6.0f;
  ShaderSharedValues::copyCameraMatrices(values, &camera);
  EXPECT_EQ(6.0f, values.view.m[3][0]);
}

}  // namespace
