// The last-frame texture "procscreenshot": its registration under the name
// texture slots look up, the copy of the back buffer the render core makes
// on demand (size, format and pixels of the frame), the reuse of its texture
// between copies, a new texture when the back buffer's size changes, and the
// refusals when there is no device or the device refuses the target or the
// copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_software/software_resources.h"
#include "render/proc_screenshot.h"
#include "render/render_core.h"
#include "render/texture_manager.h"
#include "render/texture_slot.h"
#include "tests/render/render_core_fixture.h"

using namespace platform;

namespace {

constexpr uint32_t kCaptureBackground = 0x00204060;
constexpr uint32_t kCaptureCorner = 0x00A0C0E0;

class ScreenShotCaptureTest : public RenderCoreTest {
 protected:
  void SetUp() override { start(); }
  void TearDown() override { platform::test::d3d9Script().failures.clear(); }

  ProcScreenShot* shot() {
    return dynamic_cast<ProcScreenShot*>(core.textureManager->findHandler(ProcScreenShot::kName));
  }
  const D3DPRESENT_PARAMETERS& present() const { return video->device.presentParameters; }

  // A frame, then a picture on its back buffer: one colour with another in
  // the top-left corner block.
  void drawPicture(uint32_t background, uint32_t corner) {
    frame();
    IDirect3DDevice9* d = video->device.d3dDevice;
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | background, 1.0f, 0), D3D_OK);
    const D3DRECT block{0, 0, 8, 4};
    ASSERT_EQ(d->Clear(1, &block, D3DCLEAR_TARGET, 0xFF000000u | corner, 1.0f, 0), D3D_OK);
  }

  // The RGB of the texture's level 0 at (x, y).
  uint32_t texel(DXTextureHandler& handler, int x, int y) {
    IDirect3DDevice9* d = video->device.d3dDevice;
    IDirect3DSurface9* level = nullptr;
    EXPECT_EQ(static_cast<IDirect3DTexture9*>(handler.texture)->GetSurfaceLevel(0, &level), D3D_OK);
    if (!level) return 0;
    D3DSURFACE_DESC desc{};
    level->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                             D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    uint32_t value = 0;
    if (copy && d->GetRenderTargetData(level, copy) == D3D_OK) {
      D3DLOCKED_RECT locked{};
      if (copy->LockRect(&locked, nullptr, 0) == D3D_OK) {
        const auto* row = static_cast<const uint8_t*>(locked.pBits) + int64_t(y) * locked.Pitch;
        value = reinterpret_cast<const uint32_t*>(row)[x] & 0x00FFFFFFu;
        copy->UnlockRect();
      }
    }
    if (copy) copy->Release();
    level->Release();
    return value;
  }

  static int serialOf(IDirect3DBaseTexture9* texture) {
    return static_cast<SoftwareTexture9*>(static_cast<IDirect3DTexture9*>(texture))->serial();
  }

  void fail(const char* method) {
    platform::test::D3D9Failure failure;
    failure.result = D3DERR_INVALIDCALL;
    platform::test::d3d9Script().failures[method] = failure;
  }
};

TEST_F(ScreenShotCaptureTest, TheHandlerIsRegisteredUnderTheNameSlotsLookUp) {
  ProcScreenShot* handler = shot();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->kind(), 4);
  // The camera stack names it in mixed case; the slot keeps it lower-cased.
  TextureSlot slot;
  slot.set(0, "procScreenShot", 1, 1, 0);
  EXPECT_EQ(core.textureManager->findHandler(slot.name), handler);
  // Nothing is made before the first copy.
  EXPECT_EQ(handler->texture, nullptr);
}

TEST_F(ScreenShotCaptureTest, ACaptureAfterAFrameCopiesTheWholeBackBuffer) {
  ASSERT_NO_FATAL_FAILURE(drawPicture(kCaptureBackground, kCaptureCorner));
  platform::test::clearD3D9Calls();
  ASSERT_TRUE(core.captureScreenShotTexture());
  ProcScreenShot& handler = *shot();
  ASSERT_NE(handler.texture, nullptr);
  EXPECT_EQ(uint32_t(handler.width), present().BackBufferWidth);
  EXPECT_EQ(uint32_t(handler.height), present().BackBufferHeight);
  EXPECT_EQ(handler.format, uint32_t(present().BackBufferFormat));

  const std::vector<platform::test::D3D9Call> copies = platform::test::d3d9Calls("StretchRect");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].result, D3D_OK);
  EXPECT_EQ(int(copies[0].args[3]), serialOf(handler.texture));
  EXPECT_EQ(copies[0].args[4], double(D3DTEXF_NONE));
  EXPECT_EQ(texel(handler, 0, 0), kCaptureCorner);
  EXPECT_EQ(texel(handler, 7, 3), kCaptureCorner);
  EXPECT_EQ(texel(handler, 8, 0), kCaptureBackground);
  EXPECT_EQ(texel(handler, int(present().BackBufferWidth) - 1, int(present().BackBufferHeight) - 1),
            kCaptureBackground);
}

TEST_F(ScreenShotCaptureTest, ALaterCaptureRefillsTheSameTexture) {
  ASSERT_NO_FATAL_FAILURE(drawPicture(kCaptureBackground, kCaptureCorner));
  ASSERT_TRUE(core.captureScreenShotTexture());
  ProcScreenShot& handler = *shot();
  IDirect3DBaseTexture9* first = handler.texture;
  ASSERT_NO_FATAL_FAILURE(drawPicture(kCaptureCorner, kCaptureBackground));
  platform::test::clearD3D9Calls();
  ASSERT_TRUE(core.captureScreenShotTexture());
  EXPECT_EQ(handler.texture, first);
  EXPECT_TRUE(platform::test::d3d9Calls("CreateTexture").empty());
  EXPECT_EQ(texel(handler, 0, 0), kCaptureBackground);
  EXPECT_EQ(texel(handler, 8, 0), kCaptureCorner);
}

TEST_F(ScreenShotCaptureTest, ANewBackBufferSizeGetsATextureOfThatSize) {
  ASSERT_NO_FATAL_FAILURE(drawPicture(kCaptureBackground, kCaptureCorner));
  ASSERT_TRUE(core.captureScreenShotTexture());
  const uint32_t oldWidth = present().BackBufferWidth;
  // A window takes the virtual interface size.
  video->profile().windowMode = 1;
  setKey("render", "SFVirtualWidth", "640");
  setKey("render", "SFVirtualHeight", "480");
  ASSERT_TRUE(video->device.recreate());
  ASSERT_EQ(present().BackBufferWidth, 640u);
  ASSERT_NE(oldWidth, 640u);
  ASSERT_NO_FATAL_FAILURE(drawPicture(kCaptureBackground, kCaptureCorner));
  ASSERT_TRUE(core.captureScreenShotTexture());
  ProcScreenShot& handler = *shot();
  EXPECT_EQ(handler.width, 640);
  EXPECT_EQ(handler.height, 480);
  EXPECT_EQ(texel(handler, 639, 479), kCaptureBackground);
  setKey("render", "SFVirtualWidth", "1024");
  setKey("render", "SFVirtualHeight", "768");
}

TEST_F(ScreenShotCaptureTest, RefusedTargetsAndCopiesFailTheCapture) {
  ASSERT_NO_FATAL_FAILURE(drawPicture(kCaptureBackground, kCaptureCorner));
  fail("CreateTexture");
  log.clear();
  EXPECT_FALSE(core.captureScreenShotTexture());
  EXPECT_EQ(shot()->texture, nullptr);
  EXPECT_TRUE(log.has("Cant allocate procedure texture [procscreenshot]"));
  platform::test::d3d9Script().failures.clear();

  fail("StretchRect");
  EXPECT_FALSE(core.captureScreenShotTexture());
  platform::test::d3d9Script().failures.clear();
  EXPECT_TRUE(core.captureScreenShotTexture());
}

TEST_F(ScreenShotCaptureTest, WithoutADeviceNothingIsCaptured) {
  ASSERT_NO_FATAL_FAILURE(drawPicture(kCaptureBackground, kCaptureCorner));
  ASSERT_TRUE(video->releaseDevice());
  platform::test::clearD3D9Calls();
  EXPECT_FALSE(core.captureScreenShotTexture());
  EXPECT_TRUE(platform::test::d3d9Calls().empty());
}

}  // namespace
