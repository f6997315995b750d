// The saved game's screenshot: nothing without use_screenshot, otherwise
// the current view read back into the header image through the
// "procSaveScreenShot" target, and a failed picture failing the save.
#include <gtest/gtest.h>

#include "files/image_buffer.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/proc_screenshot.h"
#include "render/texture_manager.h"
#include "tests/render/render_core_fixture.h"
#include "world/save_game.h"

using namespace platform;

namespace {

class SaveGameScreenShotTest : public RenderCoreTest {
 protected:
  void SetUp() override {
    // The size keys go in before start() and allocate(), and the picture read back has their 32 by
    // 16 pixels.
    setKey("game", "screenshot_width", "32");
    setKey("game", "screenshot_height", "16");
    start();
    scene.camera = &camera;
    auto* target = dynamic_cast<ProcScreenShotExport*>(
        core.textureManager->findHandler(ProcScreenShotExport::kName));
    ASSERT_NE(target, nullptr);
    target->setClearColour(0x00102030);
    ASSERT_TRUE(target->allocate());
  }
  // The failure list outlives a test, so a planned failure has to be removed here or it would
  // reach the next one.
  void TearDown() override { platform::test::d3d9Script().failures.clear(); }

  SaveGame saveGame;
};

TEST_F(SaveGameScreenShotTest, WithoutUseScreenshotTheImageIsLeftAlone) {
  ImageBuffer image;
  // Taking no picture counts as success; only the missing pixels show that nothing was done.
  EXPECT_TRUE(saveGame.buildScreenShot(image, false));
  EXPECT_EQ(image.pixels(), nullptr);
}

TEST_F(SaveGameScreenShotTest, TheHeaderImageHoldsTheCurrentView) {
  setKey("game", "use_screenshot", "yes");
  ImageBuffer image;
  ASSERT_TRUE(saveGame.buildScreenShot(image, true));
  ASSERT_EQ(image.width(), 32);
  ASSERT_EQ(image.height(), 16);
  ASSERT_EQ(image.bytesPerPixel(), 3);
  // This is the far corner of 32 by 16, so the copy reached the last row and column. Pixels are
  // stored blue first: the clear colour 0x102030 reads back as 0x30, 0x20, 0x10.
  const uint8_t* last = image.pixelAt(31, 15);
  EXPECT_EQ(last[0], 0x30);
  EXPECT_EQ(last[1], 0x20);
  EXPECT_EQ(last[2], 0x10);
}

TEST_F(SaveGameScreenShotTest, AScreenshotThatCannotBeReadBackFailsTheSave) {
  setKey("game", "use_screenshot", "yes");
  platform::test::D3D9Failure failure;
  failure.result = D3DERR_INVALIDCALL;
  platform::test::d3d9Script().failures["GetRenderTargetData"] = failure;
  ImageBuffer image;
  // Lines logged during the setup are dropped, so the message below comes from the failed picture.
  log.clear();
  EXPECT_FALSE(saveGame.buildScreenShot(image, false));
  EXPECT_TRUE(log.has("Can't save screen shoot to file in memory"));
}

}  // namespace
