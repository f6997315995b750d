// The screenshot targets: the export target's set-up from the game keys, the
// saved game's screenshot with its camera-mode switch and restore, the
// picture read back into the destination image, the failures that produce
// no picture, and the import handlers' textures of held images.
#include "render/proc_screenshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_test.h"
#include "render/proc_texture_table.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "render/screenshot_settings.h"
#include "render/texture_manager.h"
#include "render/texture_slot.h"
#include "tests/render/render_core_fixture.h"

using namespace platform;

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr uint32_t kClearColour = 0x00336699;
constexpr uint32_t kSceneColour = 0x00C08040;

// The interface, noting the passes it is asked to draw.
class PassNotingRegistry : public RecordingStillFrame {
 public:
  bool render(int32_t pass) override {
    passes.push_back(pass);
    return RecordingStillFrame::render(pass);
  }
  std::vector<int32_t> passes;
};

// A camera whose scene is a coloured block in the top-left quarter of what
// it draws into, and which notes its modes and lens calls.
class PaintingCamera : public RecordingCamera {
 public:
  using RecordingCamera::RecordingCamera;
  void renderScene(bool reflection, int32_t mode) override {
    calls.push_back("render " + std::to_string(reflection) + " " + std::to_string(mode));
    const D3DRECT quarter{0, 0, kWidth / 2, kHeight / 2};
    g_video->device.d3dDevice->Clear(1, &quarter, D3DCLEAR_TARGET, kSceneColour, 1.0f, 0);
  }
  void setFov(const TimeFrame&, float fov) override {
    calls.push_back("fov " + std::to_string(int(fov)));
  }
  void updateVisibility() override { calls.push_back("visibility"); }
  bool update(const TimeFrame& frame) override {
    calls.push_back("update game delta " + std::to_string(frame.game().delta));
    return true;
  }
  void reset(int32_t fov, int32_t flag) override {
    calls.push_back("reset " + std::to_string(fov) + " " + std::to_string(flag));
  }
  std::vector<std::string> calls;
};

class ModeApplication : public TestApplicationForRender {
 public:
  void setCameraMode(int32_t m, const TimeFrame&) override {
    modes.push_back(m);
    mode = m;
  }
  bool playerView() override { return player; }
  bool gameView() override { return game; }
  bool hasScreenImage() override { return screen; }
  std::vector<int32_t> modes;
  bool player = false;
  bool game = false;
  bool screen = false;
};

class ProcScreenShotTest : public RenderCoreTest {
 protected:
  ProcScreenShotTest() : painting(&trace, &core) {}

  void SetUp() override {
    auto registry = std::make_unique<PassNotingRegistry>();
    noting = registry.get();
    items = registry.get();
    core.setStillFrame(std::move(registry));
    setKey("game", "use_screenshot", "yes");
    setKey("game", "screenshot_width", std::to_string(kWidth));
    setKey("game", "screenshot_height", std::to_string(kHeight));
    start();
    scene.camera = &painting;
    modes.mode = 4;
    renderCoreServices().application = &modes;
    target = dynamic_cast<ProcScreenShotExport*>(slot().currentHandler());
    ASSERT_NE(target, nullptr);
    // The render targets are made with the render core's resources.
    if (!target->texture) {
      ASSERT_TRUE(target->allocate());
    }
    target->setClearColour(kClearColour);
  }
  void TearDown() override { platform::test::d3d9Script().failures.clear(); }

  TextureSlot& slot() { return *core.procTextures->find("procsavescreenshot"); }

  void fail(const char* method, HRESULT result) {
    platform::test::D3D9Failure failure;
    failure.result = result;
    platform::test::d3d9Script().failures[method] = failure;
  }

  // The 24-bit pixel at (x, y) as 0xRRGGBB.
  static uint32_t pixel(const ImageBuffer& image, int x, int y) {
    const uint8_t* p = image.pixelAt(x, y);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
  }

  PaintingCamera painting;
  ModeApplication modes;
  PassNotingRegistry* noting = nullptr;
  ProcScreenShotExport* target = nullptr;
};

TEST_F(ProcScreenShotTest, TheExportTargetTakesItsSizeFromTheGameKeys) {
  EXPECT_EQ(target->width, kWidth);
  EXPECT_EQ(target->height, kHeight);
  EXPECT_EQ(target->format, uint32_t(D3DFMT_X8R8G8B8));
  log.clear();
  EXPECT_FALSE(target->allocate());
  EXPECT_TRUE(log.has("Can't twice allocate procsavescreenshot texture"));

  // Without use_screenshot the set-up leaves the slot alone.
  slot().release(1);
  setKey("game", "use_screenshot", "0");
  EXPECT_TRUE(createScreenshotTarget(*core.procTextures));
  EXPECT_EQ(slot().currentHandler(), nullptr);
}

TEST_F(ProcScreenShotTest, TheGameKeysDefaults) {
  config.clear();
  readGameIniKeys();
  readScreenshotIs2d();
  const ScreenshotSettings& s = screenshotSettings();
  EXPECT_FALSE(s.useScreenshot);
  EXPECT_EQ(s.width, 320);
  EXPECT_EQ(s.height, 240);
  EXPECT_FALSE(s.is2d);
}

// use_screenshot is a boolean setting: the store's true words in any case,
// anything else false; a number is no true word.
TEST_F(ProcScreenShotTest, UseScreenshotIsReadAsABoolean) {
  struct Case {
    const char* value;
    bool expected;
  };
  const Case cases[] = {{"yes", true},    {"YES", true}, {"true", true}, {"On", true},
                        {"enable", true}, {"use", true}, {"ok", true},   {"no", false},
                        {"1", false},     {"0", false},  {"off", false}};
  for (const Case& c : cases) {
    setKey("game", "use_screenshot", c.value);
    readGameIniKeys();
    EXPECT_EQ(c.expected, screenshotSettings().useScreenshot) << c.value;
  }
}

TEST_F(ProcScreenShotTest, A2DSaveScreenshotUsesMode9AndRestoresTheModeBefore) {
  setKey("game", "is2d", "1");
  modes.game = true;
  ImageBuffer image;
  log.clear();
  ASSERT_TRUE(target->renderForSaveGame(image, false));
  EXPECT_TRUE(log.has("Generate screen shot for save game"));
  EXPECT_EQ(modes.modes, (std::vector<int32_t>{9, 4}));
  EXPECT_EQ(painting.calls, (std::vector<std::string>{"fov -1", "visibility",
                                                      "update game delta 0.000000", "render 0 2",
                                                      "reset -1 0"}));
  // Not asked for, and with a camera: no interface.
  EXPECT_TRUE(noting->passes.empty());
  EXPECT_FALSE(g_renderLists->locked());
}

TEST_F(ProcScreenShotTest, TheScreenshotModeFollowsTheView) {
  struct Case {
    bool game, player;
    int32_t mode;
  };
  for (const Case& c : {Case{true, false, 1}, Case{false, false, 10}, Case{true, true, 10}}) {
    modes.modes.clear();
    modes.mode = 4;
    modes.game = c.game;
    modes.player = c.player;
    ImageBuffer image;
    ASSERT_TRUE(target->renderForSaveGame(image, true));
    EXPECT_EQ(modes.modes, (std::vector<int32_t>{c.mode, 4})) << c.game << c.player;
  }
  EXPECT_EQ(noting->passes, (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(ProcScreenShotTest, TheDestinationImageHoldsTheTargetsPixels) {
  ImageBuffer image;
  ASSERT_TRUE(target->renderForSaveGame(image, false));
  ASSERT_EQ(image.width(), kWidth);
  ASSERT_EQ(image.height(), kHeight);
  ASSERT_EQ(image.bytesPerPixel(), 3);
  struct Probe {
    int x, y;
    uint32_t colour;
  };
  const Probe probes[] = {{0, 0, kSceneColour},
                          {kWidth / 2 - 1, kHeight / 2 - 1, kSceneColour},
                          {kWidth / 2, 0, kClearColour},
                          {0, kHeight / 2, kClearColour},
                          {kWidth - 1, kHeight - 1, kClearColour}};
  for (const Probe& p : probes) {
    EXPECT_EQ(pixel(image, p.x, p.y), p.colour) << p.x << "," << p.y;
  }
}

// The screen image's path (7, no scene geometry) only while the camera
// stands at the screen in the 2d mode; a screen selected in any other mode
// leaves the scene to be drawn.
TEST_F(ProcScreenShotTest, AScreenSceneDrawsInMode7OnlyInThe2dMode) {
  struct Case {
    bool screen;
    int32_t mode;
    const char* call;
  };
  const Case cases[] = {
      {true, 9, "render 0 7"}, {true, 10, "render 0 2"}, {true, 1, "render 0 2"},
      {false, 9, "render 0 2"}};
  for (const Case& c : cases) {
    modes.screen = c.screen;
    modes.mode = c.mode;
    painting.calls.clear();
    EXPECT_TRUE(target->renderScreenShot(&painting, false));
    EXPECT_EQ(painting.calls, (std::vector<std::string>{c.call})) << c.screen << " " << c.mode;
  }
}

// A game saved while its camera shows a screen: the screenshot's own mode
// sees the scene, and a 2d game's screenshot is its screen.
TEST_F(ProcScreenShotTest, ASaveFromTheScreenDrawsTheSceneUnlessTheGameIs2d) {
  modes.screen = true;
  modes.mode = 9;
  modes.game = true;
  ImageBuffer image;
  ASSERT_TRUE(target->renderForSaveGame(image, false));
  EXPECT_EQ(modes.modes, (std::vector<int32_t>{1, 9}));
  EXPECT_EQ(painting.calls[3], "render 0 2");
  setKey("game", "is2d", "1");
  modes.modes.clear();
  painting.calls.clear();
  ASSERT_TRUE(target->renderForSaveGame(image, false));
  EXPECT_EQ(modes.modes, (std::vector<int32_t>{9, 9}));
  EXPECT_EQ(painting.calls[3], "render 0 7");
}

TEST_F(ProcScreenShotTest, WithoutACameraTheInterfaceIsThePicture) {
  EXPECT_TRUE(target->renderScreenShot(nullptr, false));
  EXPECT_EQ(noting->passes, (std::vector<int32_t>{0}));
}

TEST_F(ProcScreenShotTest, NoPictureAnswersFalseAndStillRestoresTheMode) {
  struct Case {
    const char* method;
    HRESULT result;
  };
  const Case cases[] = {{"RenderToSurface::BeginScene", D3DERR_INVALIDCALL},
                        {"GetRenderTargetData", D3DERR_INVALIDCALL},
                        {"CreateOffscreenPlainSurface", E_OUTOFMEMORY}};
  for (const Case& c : cases) {
    fail(c.method, c.result);
    modes.modes.clear();
    ImageBuffer image;
    log.clear();
    EXPECT_FALSE(target->renderForSaveGame(image, false)) << c.method;
    EXPECT_TRUE(log.has("Can't save screen shoot to file in memory")) << c.method;
    EXPECT_EQ(modes.modes, (std::vector<int32_t>{10, 4})) << c.method;
    EXPECT_FALSE(g_renderLists->locked());
    platform::test::d3d9Script().failures.clear();
  }

  scene.camera = nullptr;
  modes.modes.clear();
  ImageBuffer image;
  log.clear();
  EXPECT_FALSE(target->renderForSaveGame(image, false));
  EXPECT_TRUE(log.has("Can't save screen shoot to file in memory"));
  EXPECT_TRUE(modes.modes.empty());
}

TEST_F(ProcScreenShotTest, WithoutTextureTheScreenshotIsRefused) {
  ProcScreenShotExport unallocated("procsavescreenshot");
  log.clear();
  EXPECT_FALSE(unallocated.renderScreenShot(&painting, false));
  EXPECT_TRUE(log.has("Can't render screenshot: RT texture [procsavescreenshot] not allocated"));
  EXPECT_TRUE(painting.calls.empty());
}

// A TGA file: the 18-byte header, then the pixel data as given.
std::vector<uint8_t> tga(int type, int width, int height, uint8_t descriptor,
                         const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(18, 0);
  out[2] = uint8_t(type);
  out[12] = uint8_t(width);
  out[14] = uint8_t(height);
  out[16] = 24;
  out[17] = descriptor;
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST_F(ProcScreenShotTest, AnImportHandlerMakesItsTextureFromTheHeldImage) {
  ProcScreenShotImport empty("procsavescreenshot0");
  EXPECT_EQ(empty.width, kWidth);
  EXPECT_EQ(empty.height, kHeight);
  EXPECT_TRUE(empty.allocate());
  EXPECT_EQ(empty.texture, nullptr);

  ProcScreenShotImport held("procsavescreenshot1");
  ASSERT_TRUE(held.image.allocate(4, 2, 3, -1));
  for (int i = 0; i < held.image.size(); ++i) held.image.pixels()[i] = uint8_t(i * 9);
  ASSERT_TRUE(held.allocate());
  ASSERT_NE(held.texture, nullptr);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(static_cast<IDirect3DTexture9*>(held.texture)->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 4u);
  EXPECT_EQ(desc.Height, 2u);
  EXPECT_EQ(static_cast<IDirect3DTexture9*>(held.texture)->GetLevelCount(), 1u);
}

TEST_F(ProcScreenShotTest, AnImportImageOfTheWrongPixelSizeIsRefused) {
  // Top-down run-length data stays coded: 4 bytes for a 4 x 2 24-bit image.
  const std::vector<uint8_t> coded = tga(10, 4, 2, 0x20, {0x87, 1, 2, 3});
  ProcScreenShotImport held("procsavescreenshot2");
  ASSERT_TRUE(held.image.loadFromMemory(coded.data(), int32_t(coded.size()), false));
  ASSERT_NE(held.image.size(), 4 * 2 * 3);
  log.clear();
  platform::test::clearD3D9Calls();
  EXPECT_FALSE(held.allocate());
  EXPECT_TRUE(log.has("Can't import screen shot [procsavescreenshot2]: 4x2 image holds 4 bytes"));
  EXPECT_EQ(held.texture, nullptr);
  EXPECT_TRUE(platform::test::d3d9Calls("CreateTexture").empty());
}

}  // namespace
