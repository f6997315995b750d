// The application answers the input's questions while it lives: the
// effective game camera mode, Player while the application forces it.
#include <gtest/gtest.h>

#include "app/application.h"
#include "input/input_services.h"
#include "tests/support/test_support.h"

TEST(ApplicationInputServices, TheInputSeesTheEffectiveCameraModeWhileTheApplicationLives) {
  RunSurroundings surroundings;
  {
    Application app;
    ASSERT_EQ(&app, inputServices().application);
    EXPECT_NE(nullptr, inputServices().world);
    EXPECT_FALSE(inputHasScene()) << "no scenes yet";
    EXPECT_EQ(nullptr, inputMainController());

    app.cameras.cameraMode = CAMERA_MODE_EDITOR;
    EXPECT_EQ(CAMERA_MODE_EDITOR, inputCameraMode());
    app.flags |= APP_FLAG_FORCE_PLAYER_CAMERA;
    EXPECT_EQ(CAMERA_MODE_PLAYER, inputCameraMode());
    app.flags &= ~APP_FLAG_FORCE_PLAYER_CAMERA;
    EXPECT_EQ(CAMERA_MODE_EDITOR, inputCameraMode());
  }
  EXPECT_EQ(nullptr, inputServices().application);
  EXPECT_EQ(-1, inputCameraMode());
}
