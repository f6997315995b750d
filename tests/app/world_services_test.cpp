// The application's side of the World script class: camera modes applied to
// the input, the character rig written directly, the system splash removed
// from the interface, external textures imported, the start-up mode left
// once, and the action-cursor events raised through the script engine.
#include <gtest/gtest.h>

#include <memory>

#include "app/main_window.h"
#include "app/script_connections.h"
#include "core/camera_modes.h"
#include "core/game_time.h"
#include "core/path_table.h"
#include "files/image_buffer.h"
#include "input/input_system.h"
#include "render/render_core.h"
#include "render/texture_manager.h"
#include "tests/script/script_host.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_system.h"

namespace {

constexpr uint32_t kGameViewFlag = 0x20;

class WorldServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host.open()); }
  ScriptHost host;
  LogCapture log;
};

}  // namespace

TEST_F(WorldServicesTest, CameraModesKeepTheGameViewFlagAndHandTheMouseOver) {
  const struct {
    int mode;
    bool viewFlagBefore;
    bool viewFlagAfter;
    bool pointer;  // the virtual pointer takes the mouse
    bool camera;   // the camera-motion accumulator takes it
  } cases[] = {
      {CAMERA_MODE_GAME, false, true, false, true},
      {CAMERA_MODE_FIXED, false, true, false, true},
      {CAMERA_MODE_MOVIE, true, false, false, false},
      {CAMERA_MODE_DIALOG, true, true, false, true},
      {CAMERA_MODE_DIALOG, false, false, false, true},
      {CAMERA_MODE_STILLFRAME, true, true, true, false},
      {CAMERA_MODE_EDITOR, true, false, true, false},
      {CAMERA_MODE_2D, true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    host.app.cameras.cameraMode = CAMERA_MODE_OBSERVER;
    host.app.flags = c.viewFlagBefore ? kGameViewFlag : 0;
    EXPECT_EQ("", host.run("world.camera = " + std::to_string(c.mode)));
    EXPECT_EQ(c.mode, host.app.cameras.cameraMode);
    EXPECT_EQ(c.viewFlagAfter, (host.app.flags & kGameViewFlag) != 0);
    EXPECT_EQ(c.pointer, g_input->pointer().enabled != 0);
    EXPECT_EQ(c.camera, g_input->cameraMotion().enabled != 0);
  }
}

TEST_F(WorldServicesTest, TheSameModeAgainChangesNothing) {
  host.app.cameras.cameraMode = CAMERA_MODE_GAME;
  host.app.flags = 0;
  EXPECT_TRUE(applicationSetCameraMode(CAMERA_MODE_GAME));
  EXPECT_EQ(0u, host.app.flags & kGameViewFlag);
  EXPECT_FALSE(applicationSetCameraMode(CAMERA_MODE_PLAYER + 1));
  EXPECT_EQ(CAMERA_MODE_GAME, host.app.cameras.cameraMode);
}

TEST_F(WorldServicesTest, FpsMembersWriteTheCharacterRig) {
  EXPECT_EQ("", host.run("world:set_fps_pose(1.5, -2, 3) world:set_fps_offset(4.25)"));
  const Vector3& offset = g_input->cameraRig().offset();
  EXPECT_FLOAT_EQ(1.5f, offset.x);
  EXPECT_FLOAT_EQ(-2.0f, offset.y);
  EXPECT_FLOAT_EQ(3.0f, offset.z);
  EXPECT_FLOAT_EQ(4.25f, g_input->cameraRig().distance());
}

TEST_F(WorldServicesTest, DeleteSystemSplashRemovesTheSplashItemOnly) {
  ASSERT_NE(nullptr, stillFrameSystem());
  StillFrameData& items = stillFrameSystem()->data();
  items.create("SYS_SPLASH");
  items.create("menu");
  EXPECT_EQ("", host.run("world:deleteSystemSplash()"));
  EXPECT_EQ(nullptr, items.findByName("sys_splash"));
  EXPECT_NE(nullptr, items.findByName("menu"));
  EXPECT_TRUE(log.has("Delete system splash"));
}

TEST_F(WorldServicesTest, StartGameModeLeavesTheStartUpModeOnce) {
  ASSERT_TRUE(g_mainWindow->isStartupMode());
  EXPECT_EQ("", host.run("world:startGameMode()"));
  EXPECT_FALSE(g_mainWindow->isStartupMode());
  EXPECT_EQ(1, log.count("Start game mode and enable CPU resources optimization for window"));
  EXPECT_EQ("", host.run("world:startGameMode()"));
  EXPECT_EQ(1, log.count("Start game mode and enable CPU resources optimization for window"));
}

TEST_F(WorldServicesTest, ActionCursorEntryPointsRaiseTheWorldsEvents) {
  EXPECT_EQ("",
            host.run("trail = ''\n"
                     "function seen(name) return function(w) trail = trail .. name .. "
                     "(w:classof() == 'World' and '+' or '-') .. ' ' end end\n"
                     "over, out, layer_over, layer_out = seen('over'), seen('out'), "
                     "seen('layer_over'), seen('layer_out')\n"
                     "world:setEvent(onActionOver, 'over')\n"
                     "world:setEvent(onActionOut, 'out')\n"
                     "world:setEvent(onActionLayerOver, 'layer_over')\n"
                     "world:setEvent(onActionLayerOut, 'layer_out')\n"));
  EXPECT_TRUE(host.engine().raiseActionOut());
  EXPECT_TRUE(host.engine().raiseActionOver());
  EXPECT_TRUE(host.engine().raiseActionLayerOut());
  EXPECT_TRUE(host.engine().raiseActionLayerOver());
  EXPECT_EQ("out+ over+ layer_out+ layer_over+ ", host.global("trail"));
}

TEST_F(WorldServicesTest, TimeReadsTheGameClockDirectly) {
  g_gameTime->real3.total = 12.5;
  g_gameTime->real1.total = 3.0;
  EXPECT_EQ("", host.run("t = Time() seconds = t.system t.pause = true"));
  EXPECT_EQ("12.5", host.global("seconds"));
  EXPECT_EQ(1, g_gameTime->pause);
  EXPECT_EQ(0u, host.app.flags & APP_FLAG_PAUSE);
  EXPECT_EQ("", host.run("t.pause = false"));
  EXPECT_EQ(0, g_gameTime->pause);
}

TEST_F(WorldServicesTest, ImportExternalTextureReachesTheTextureManager) {
  TempDir folder;
  ImageBuffer image;
  ASSERT_TRUE(image.allocateForDecode(4, 2, 3));
  ASSERT_TRUE(image.saveToFile(folder.enginePath("logo.jpg"), ImageBuffer::SAVE_JPEG, 90));
  g_paths->set(PATH_EXTERNAL_ROOT, folder.engine());
  const struct {
    const char* name;
    const char* answer;
    const char* logged;
  } cases[] = {
      {"logo.jpg", "true", "Import external texture [logo.jpg]."},
      {"logo.jpg", "false",
       "Can't register external texture [logo.jpg]: Texture already registered in game DB"},
      {"..\\\\logo.jpg", "false", "the name leaves the game folder"},
      {"missing.jpg", "false", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    EXPECT_EQ("", host.run(std::string("ok = tostring(world:importExternalTexture('") + c.name +
                           "'))"));
    EXPECT_EQ(c.answer, host.global("ok"));
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << ::testing::PrintToString(log.texts());
    }
  }
  EXPECT_NE(nullptr, host.app.renderCore->textureManager->findHandler("logo"));
}
