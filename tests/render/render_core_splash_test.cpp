// The splash screen and the import of external textures: the splash item,
// a missing image, a source that cannot be set, and names that would leave
// the executable's folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config_store.h"
#include "files/image_buffer.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "render/texture_manager.h"
#include "render/texture_slot.h"
#include "tests/render/render_core_fixture.h"
#include "tests/support/stream_mutator.h"

using namespace platform;
using namespace platform::test;

namespace {

// Tests here start after phase 0 of the core's initialisation, with the device and texture manager
// in place but without `loadDeviceObjects` having been called. `setSplash` feeds the
// configuration, `showSplash` reads it, and the results are read back from the interface items,
// the log and the recorded Direct3D calls.
class SplashTest : public RenderCoreTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(core.initialize(1, 0));
    steps.clear();
  }

  // A 4 x 2 JPEG at `relative` in the executable's folder.
  void writeImage(const std::string& relative) {
    ImageBuffer image;
    // The pixels are a ramp of i * 9 instead of a flat fill, and the cast keeps each value within
    // one byte.
    ASSERT_TRUE(image.allocateForDecode(4, 2, 3));
    for (int i = 0; i < image.size(); ++i) image.pixels()[i] = uint8_t(i * 9);
    ASSERT_TRUE(image.saveToFile(folder.enginePath(relative), ImageBuffer::SAVE_JPEG, 90));
  }

  // The name goes in through the configuration parser as a section line and a key line, so
  // `showSplash` finds it as it would a configured value.
  void setSplash(const std::string& name) { config.parseText({"[game]", "splash = " + name}, true, false); }
};

TEST_F(SplashTest, TheSplashImageBecomesAnInterfaceItemShownInOneFrame) {
  // Writing a file there first makes sure that the assets folder exists before the image is saved
  // into it.
  folder.writeFile("assets/.keep", "");
  writeImage("assets/splash_1.jpg");
  setSplash("assets\\splash_1.jpg");
  // Calls made by the device's start are dropped here, so the single Present counted below belongs
  // to `showSplash`.
  clearD3D9Calls();
  ASSERT_TRUE(core.showSplash());
  EXPECT_TRUE(log.has("Import external texture [assets\\splash_1.jpg]."));
  StillFrameScriptDataItem* splash = items->findByName("sys_splash");
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->link.order, 1000000);
  // The texture's name is the file name without folder and extension: assets\splash_1.jpg gives
  // splash_1.
  EXPECT_STREQ(splash->image().source.texture.setupName, "splash_1");
  EXPECT_FLOAT_EQ(splash->transform.x, 0.0f);
  EXPECT_FLOAT_EQ(splash->transform.y, 0.0f);
  // The item spans the whole virtual screen, whatever the size of the image, which is 4 x 2 here.
  EXPECT_FLOAT_EQ(splash->transform.width, float(renderSettings().sfVirtualWidth));
  EXPECT_FLOAT_EQ(splash->transform.height, float(renderSettings().sfVirtualHeight));
  EXPECT_TRUE(items->allocated());
  // One frame with one record: the splash image.
  EXPECT_EQ(items->lastDrawn(0), (std::vector<std::string>{"splash_1"}));
  EXPECT_EQ(d3d9Calls("Present").size(), 1u);
  EXPECT_TRUE(declarations->made);
  // The import registers the file; the first draw made its texture.
  DXTextureHandler* texture = core.textureManager->findHandler("splash_1");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->kind(), 0);
  ASSERT_NE(texture->texture, nullptr);
  EXPECT_EQ(texture->width, 4);
  EXPECT_EQ(texture->height, 2);
}

TEST_F(SplashTest, AMissingSplashLogsNothingAndStartUpGoesOn) {
  setSplash("assets\\absent.jpg");
  // Messages from the device's start must go first, since the test expects an empty log.
  log.clear();
  clearD3D9Calls();
  EXPECT_TRUE(core.showSplash());
  // The streamed text is evaluated only when the check fails, so `front()` is not called on an
  // empty list.
  EXPECT_TRUE(log.messages().empty()) << log.texts().front();
  EXPECT_EQ(items->itemCount(), 0u);
  EXPECT_TRUE(d3d9Calls("Present").empty());
}

TEST_F(SplashTest, ASourceThatCannotBeSetIsReportedAndStartUpGoesOn) {
  writeImage("splash_1.jpg");
  setSplash("splash_1.jpg");
  // Without the texture services no texture can back an item's image.
  TextureSlotServices* services = textureSlotServices();
  // The pointer is global. It is put back straight after the call, before the checks, so that the
  // rest of the test and its teardown run with the services again.
  textureSlotServices() = nullptr;
  clearD3D9Calls();
  EXPECT_TRUE(core.showSplash());
  textureSlotServices() = services;
  EXPECT_EQ(log.count("Can't setup splash texture splash_1"), 1);
  EXPECT_TRUE(d3d9Calls("Present").empty());
}

TEST_F(SplashTest, TheBuiltInSplashIsInTheAssetsFolder) {
  // A separate store holding just the defaults keeps the fixture's own configuration out of the
  // result.
  ConfigStore builtIn;
  builtIn.loadDefaults();
  EXPECT_EQ(builtIn.readString("game", "splash", ""), "assets\\splash_screen.jpg");
}

TEST_F(SplashTest, ASplashThatCannotBePresentedFailsTheSplash) {
  writeImage("splash_1.jpg");
  setSplash("splash_1.jpg");
  // A missing image or an unusable texture still lets `showSplash` return true, but a frame that
  // cannot begin makes it return false.
  d3d9Script().failures["BeginScene"] = D3D9Failure{E_FAIL, 0, 1};
  EXPECT_FALSE(core.showSplash());
}

// Both slash directions separate components, and a component is judged as a whole: "..x.jpg" is an
// ordinary name, while "..." and ".. " are refused because Windows drops trailing dots and spaces.
// Going down one level and up two, as in assets\..\..\x.jpg, leaves the folder. A colon is refused
// anywhere in these cases, whether it marks a drive or a stream.
TEST(ExternalNames, OnlyRelativeNamesInsideTheFolderPass) {
  struct Case {
    const char* name;
    bool inside;
  } cases[] = {
      {"assets\\splash_screen.jpg", true},
      {"assets/splash.png", true},
      {"splash.jpg", true},
      {"..x.jpg", true},
      {"a\\.\\b.jpg", true},
      {"", false},
      {"..\\x.jpg", false},
      {"../x.jpg", false},
      {"assets\\..\\..\\x.jpg", false},
      {"assets/..", false},
      {"...\\x.jpg", false},
      {".. \\x.jpg", false},
      {"\\windows\\x.jpg", false},
      {"/etc/passwd", false},
      {"C:\\x.jpg", false},
      {"c:x.jpg", false},
      {"x.jpg:stream", false},
      {"\\\\server\\share\\x.jpg", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isNameInsideFolder(c.name), c.inside) << c.name;
}

TEST_F(SplashTest, ImportRefusesNamesOutsideTheFolderAndTwiceTheSameName) {
  writeImage("x.jpg");
  TextureManager& textures = *core.textureManager;
  log.clear();
  // A refused name must leave two traces: an error that quotes the name, and no handler registered
  // under "x".
  EXPECT_FALSE(textures.importExternalTexture("..\\x.jpg", 0));
  EXPECT_TRUE(log.contains("[..\\x.jpg]"));
  EXPECT_EQ(log.messages().front().level, LOG_ERROR);
  EXPECT_EQ(textures.findHandler("x"), nullptr);

  EXPECT_TRUE(textures.importExternalTexture("x.jpg", 0));
  EXPECT_FALSE(textures.importExternalTexture("x.jpg", 0));
  EXPECT_TRUE(log.has("Can't register external texture [x.jpg]: Texture already registered in game DB"));
}

// Importing registers the name without decoding the file, so bad content first shows when the
// handler allocates its texture.
TEST_F(SplashTest, AFileThatIsNoImageIsImportedButGivesNoTexture) {
  folder.writeFile("broken.jpg", "not an image at all");
  EXPECT_TRUE(core.textureManager->importExternalTexture("broken.jpg", 0));
  DXTextureHandler* broken = core.textureManager->findHandler("broken");
  ASSERT_NE(broken, nullptr);
  // `allocate` is called directly, with no draw before it, so the test sets the texture type
  // itself.
  broken->textureType = DXTextureHandler::kType2D;
  log.clear();
  EXPECT_FALSE(broken->allocate());
  EXPECT_EQ(broken->texture, nullptr);
  EXPECT_TRUE(log.contains("broken.jpg] - imager loader failed"));
}

TEST_F(SplashTest, DamagedImagesAreRefusedOrImportedWithoutHarm) {
  writeImage("seed.jpg");
  const std::string seed = folder.readFile("seed.jpg");
  ASSERT_FALSE(seed.empty());
  // The constant seed keeps the damage the same from run to run, so a failure at a given i can be
  // repeated.
  StreamMutator mutator(18);
  TextureManager& textures = *core.textureManager;
  const int32_t before = textures.count();
  for (int i = 0; i < 150; ++i) {
    const std::string name = "m" + std::to_string(i) + ".jpg";
    folder.writeFile(name, mutator.mutate(seed, 2));
    ASSERT_TRUE(textures.importExternalTexture(name, 0));
    DXTextureHandler* texture = textures.findHandler(("m" + std::to_string(i)).c_str());
    ASSERT_NE(texture, nullptr);
    texture->textureType = DXTextureHandler::kType2D;
    // Either outcome is accepted, but it must be consistent: success gives a texture with a
    // positive size, failure leaves the pointer null.
    if (texture->allocate()) {
      ASSERT_NE(texture->texture, nullptr);
      EXPECT_GT(texture->width, 0);
      EXPECT_GT(texture->height, 0);
    } else {
      EXPECT_EQ(texture->texture, nullptr);
    }
    // Releasing gives up the texture but keeps the handler registered, which is why the count ends
    // exactly 150 higher.
    texture->release();
  }
  EXPECT_EQ(textures.count(), before + 150);
}

}  // namespace
