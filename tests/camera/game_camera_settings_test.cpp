// The game camera's settings: the keys of section camera over the code
// defaults (the built-in configuration sets none), and a new game camera's
// smoothers chained as the settings say at its construction.
#include "camera/game_camera_settings.h"

#include <gtest/gtest.h>

#include "camera/game_camera.h"
#include "core/config_store.h"

namespace {

// Reads the camera section into the global settings, then checks the values there and in the
// smoothers of a camera built from them. The fixture points g_config at a store of its own holding
// the built-in configuration, and puts both globals back at the end so that no test hands its
// values to the next. A change to the store reaches the settings through readGameCameraSettings,
// so that call comes before the checks.
class GameCameraSettingsTest : public ::testing::Test {
 protected:
  GameCameraSettingsTest() : saved(gameCameraSettings()), savedConfig(g_config) {
    config.loadDefaults();
    g_config = &config;
  }
  ~GameCameraSettingsTest() override {
    g_config = savedConfig;
    gameCameraSettings() = saved;
  }

  GameCameraSettings saved;
  ConfigStore* savedConfig;
  ConfigStore config;
};

TEST_F(GameCameraSettingsTest, TheBuiltInConfigurationLeavesTheCodeDefaults) {
  // A value that is not the default: the read must bring it back to 1.0 with no key naming it, so
  // old settings do not survive a read.
  gameCameraSettings().ropeLength = 7.0f;
  readGameCameraSettings();
  const GameCameraSettings& s = gameCameraSettings();
  EXPECT_EQ(3, s.smoothCount);
  EXPECT_FLOAT_EQ(0.9f, s.smoothDelay);
  EXPECT_FLOAT_EQ(0.1f, s.smoothStep);
  EXPECT_FLOAT_EQ(150.0f, s.deadZoneBottom);
  EXPECT_FLOAT_EQ(0.0f, s.eyeOffsetCoeff);
  EXPECT_FLOAT_EQ(25.0f, s.eyeOffsetMaxRange);
  EXPECT_FLOAT_EQ(1.0f, s.ropeLength);
  EXPECT_FLOAT_EQ(1.5f, s.flyerMaxDistance);
  EXPECT_FLOAT_EQ(0.8f, s.flyerMinDistance);
  EXPECT_FLOAT_EQ(1.4f, s.flyerOffsetCoeff);
  EXPECT_TRUE(s.flyerPhysicsTest);
  EXPECT_FLOAT_EQ(0.5f, s.flyerPhysicsOffset);
}

TEST_F(GameCameraSettingsTest, TheCameraKeysAreReadAndANewCameraChainsItsSmoothersByThem) {
  // Fractions may have a comma or a point: 0,5 reads as 0.5 and 0.25 as itself.
  config.parseText({"[camera]", "smooth_count = 2", "smooth_delay = 0,5", "smooth_step = 0.25",
                    "rope_length = 2,5", "flyer_physics_test = no", "dead_zone_pixels_left = 10",
                    "flyer_angle = 30", "eye_offset_coeff = 0.3"},
                   true, false);
  readGameCameraSettings();
  const GameCameraSettings& s = gameCameraSettings();
  EXPECT_FLOAT_EQ(2.5f, s.ropeLength);
  EXPECT_FALSE(s.flyerPhysicsTest);
  EXPECT_FLOAT_EQ(10.0f, s.deadZoneLeft);
  EXPECT_FLOAT_EQ(150.0f, s.deadZoneRight);
  EXPECT_FLOAT_EQ(30.0f, s.flyerAngle);
  EXPECT_FLOAT_EQ(0.3f, s.eyeOffsetCoeff);
  // Built without a smoothing argument, the camera takes count, delay and step from the global
  // settings, so it must come after the read.
  GameCamera camera(nullptr);
  for (const VectorSmoother* smoother :
       {&camera.lookSmoother(), &camera.positionSmoother(), &camera.flyerSmoother()}) {
    ASSERT_EQ(2, smoother->stageCount());
    EXPECT_FLOAT_EQ(0.5f, smoother->stage(0).delay);
    // Stage i has delay + i * step, here 0.5 + 1 * 0.25 = 0.75.
    EXPECT_FLOAT_EQ(0.75f, smoother->stage(1).delay);
  }
}

}  // namespace
