// The render-target base: a new target's fields, the creation of its
// texture with the halving retries, the render-to-surface object and its
// depth surface, the bracket of drawing (stages cleared, the clear of
// colour and depth, the gamma ramp, what is put back) and the halving when
// the device runs out of memory at the start of drawing.
#include <vector>

#include "render/d3d_errors.h"
#include "render/material_state_block.h"
#include "render/proc_render_target.h"
#include "render/render_device.h"
#include "render/shader_manager.h"
#include "tests/render/texture_manager_fixture.h"

using namespace platform;

namespace {

// A target made by the base's creation, as every concrete target does.
class TestTarget : public ProcRenderTarget {
 public:
  // The name appears in the log lines that infos() picks out. The usage holds the render-target
  // flag alone; the dynamic flag is added during creation, when the target is dynamic.
  TestTarget(int32_t w, int32_t h) {
    name = "proctest";
    width = w;
    height = h;
    usage = D3DUSAGE_RENDERTARGET;
  }
  // Counting here tells a full new allocation, as after a failed start of drawing, from the
  // halving retries that run inside one allocateTarget call.
  bool allocate() override {
    ++allocations;
    return allocateTarget();
  }
  int allocations = 0;
};

class ProcRenderTargetTest : public TextureManagerTest {
 protected:
  SoftwareDevice9* device() const { return softDevice(); }

  // The pixels of the target's level 0, read back through system memory.
  std::vector<uint32_t> pixels(ProcRenderTarget& target) {
    auto* t = static_cast<IDirect3DTexture9*>(target.texture);
    IDirect3DSurface9* level = nullptr;
    EXPECT_EQ(D3D_OK, t->GetSurfaceLevel(0, &level));
    IDirect3DSurface9* copy = nullptr;
    // A render target in the default pool cannot be locked directly, so it is copied to a
    // system-memory surface, which must have the same size and format.
    EXPECT_EQ(D3D_OK, device()->CreateOffscreenPlainSurface(uint32_t(target.width),
                                                            uint32_t(target.height),
                                                            D3DFORMAT(target.format),
                                                            D3DPOOL_SYSTEMMEM, &copy, nullptr));
    EXPECT_EQ(D3D_OK, device()->GetRenderTargetData(level, copy));
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, 0));
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < target.height; ++y) {
      // Rows are found by the pitch, which may be larger than width times four bytes; reading the
      // pixels as one block could pick up padding.
      const auto* row = reinterpret_cast<const uint32_t*>(
          static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch);
      out.insert(out.end(), row, row + target.width);
    }
    copy->UnlockRect();
    copy->Release();
    // GetSurfaceLevel added a reference, and a default-pool texture with a surface still held
    // would not be freed.
    level->Release();
    return out;
  }

  // Keeps only the lines on resizing this image, so other messages of the allocation do not
  // disturb an exact comparison.
  std::vector<std::string> infos() const {
    std::vector<std::string> out;
    for (const std::string& text : log.texts()) {
      if (text.find("image [proctest]") != std::string::npos) out.push_back(text);
    }
    return out;
  }
};

TEST_F(ProcRenderTargetTest, ANewTargetIsOnePixelOfTheDefaultPoolReadyToDraw) {
  // The base leaves allocate to its subclasses, so a stub is enough to look at the fields before
  // anything is created.
  class Bare : public ProcRenderTarget {
   public:
    bool allocate() override { return false; }
  } bare;
  EXPECT_EQ(1, bare.width);
  EXPECT_EQ(1, bare.height);
  EXPECT_EQ(1u, bare.levels);
  EXPECT_EQ(uint32_t(D3DPOOL_DEFAULT), bare.pool);
  EXPECT_EQ(uint32_t(D3DFMT_A8R8G8B8), bare.format);
  EXPECT_TRUE(bare.dynamic);
  EXPECT_TRUE(bare.depthBuffer);
  EXPECT_TRUE(bare.renderable);
  EXPECT_FALSE(bare.ownClearColour);
  EXPECT_EQ(0u, bare.clearColour);
  EXPECT_EQ(nullptr, bare.renderToSurface());
  EXPECT_EQ(4, bare.kind());
}

TEST_F(ProcRenderTargetTest, TheTargetTextureComesWithItsRenderToSurfaceObject) {
  // The depth surface of a target is expected in the format the device uses for its own automatic
  // depth buffer.
  const D3DFORMAT automatic = D3DFORMAT(video->device.presentParameters.AutoDepthStencilFormat);
  struct Case {
    bool dynamic;
    bool depthBuffer;
    uint32_t usage;
  };
  const Case cases[] = {{true, true, D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC},
                        {false, false, D3DUSAGE_RENDERTARGET}};
  for (const Case& c : cases) {
    TestTarget target(64, 32);
    target.setDynamic(c.dynamic);
    target.setDepthBuffer(c.depthBuffer);
    // The managed pool is asked for on purpose; the description read below shows that the request
    // is overridden.
    target.pool = D3DPOOL_MANAGED;
    ASSERT_TRUE(target.allocate());
    auto* t = static_cast<IDirect3DTexture9*>(target.texture);
    ASSERT_NE(nullptr, t);
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(64u, desc.Width);
    EXPECT_EQ(32u, desc.Height);
    EXPECT_EQ(c.usage, desc.Usage);
    // A render target is always made in the default pool.
    EXPECT_EQ(D3DPOOL_DEFAULT, desc.Pool);
    EXPECT_EQ(1u, t->GetLevelCount());
    // 64 x 32 pixels of four bytes make 8192 bytes, a lower bound that leaves room for other
    // costs.
    EXPECT_GE(target.memorySize, 64u * 32u * 4u);
    ASSERT_NE(nullptr, target.renderToSurface());
    D3DXRTS_DESC rts;
    target.renderToSurface()->GetDesc(&rts);
    EXPECT_EQ(64u, rts.Width);
    EXPECT_EQ(D3DFMT_A8R8G8B8, rts.Format);
    EXPECT_EQ(c.depthBuffer, rts.DepthStencil);
    if (c.depthBuffer) {
      EXPECT_EQ(automatic, rts.DepthStencilFormat);
    }
    // releaseSource lets go of the object but keeps the texture.
    target.releaseSource();
    EXPECT_EQ(nullptr, target.renderToSurface());
    EXPECT_NE(nullptr, target.texture);
  }
}

TEST_F(ProcRenderTargetTest, AnOutPlaceTakesTheTextureInstead) {
  TestTarget target(16, 16);
  IDirect3DTexture9* out = nullptr;
  // With an out place the new texture belongs to the caller: the handler records neither pointer
  // nor memory size, and the test has to release it.
  ASSERT_TRUE(target.allocateTarget(&out));
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(nullptr, target.texture);
  EXPECT_EQ(0u, target.memorySize);
  out->Release();
}

// 16x16 is refused, then 8x8; the next half would be 4x4, which is not tried, so there are two
// creations and one reduction message before the final one.
TEST_F(ProcRenderTargetTest, ARefusedTargetIsHalvedUntilItIsTooSmall) {
  test::d3d9Script().failures["CreateTexture"] = {D3DERR_OUTOFVIDEOMEMORY};
  TestTarget target(16, 16);
  EXPECT_FALSE(target.allocate());
  EXPECT_EQ(nullptr, target.texture);
  const std::vector<std::vector<double>> expected = {{16, 16, 0}, {8, 8, 0}};
  EXPECT_EQ(expected, creations());
  const std::vector<std::string> lines = {"Reduce image [proctest] size to 8x8",
                                          "Can't reduce image [proctest] more"};
  EXPECT_EQ(lines, infos());
  EXPECT_TRUE(log.contains("Cannot allocate texture [proctest]. Reason: ["));
  // The handler keeps the size it asked for.
  EXPECT_EQ(16, target.width);
}

// Six halvings follow the first attempt: the width goes 2048, 1024, 512, 256, 128, 64, 32 and the
// height ends at 16. The limit of attempts stops the loop here, not the smallest size.
TEST_F(ProcRenderTargetTest, AtMostSevenSizesAreTried) {
  test::d3d9Script().failures["CreateTexture"] = {D3DERR_OUTOFVIDEOMEMORY};
  TestTarget target(2048, 1024);
  EXPECT_FALSE(target.allocate());
  EXPECT_EQ(7u, creations().size());
  EXPECT_EQ(std::vector<double>({32, 16, 0}), creations().back());
  // No size is announced after the last attempt.
  EXPECT_EQ("Reduce image [proctest] size to 32x16", infos().back());
  EXPECT_TRUE(log.contains("Cannot allocate texture [proctest]. Reason: ["));
}

TEST_F(ProcRenderTargetTest, TheFirstSizeTheDeviceTakesIsKept) {
  test::D3D9Failure large;
  large.result = D3DERR_OUTOFVIDEOMEMORY;
  // 256x128, 128x64 and 64x32 are refused, since one side of 64 is enough, and 32x16 is the first
  // to pass. Unlike after a complete failure, the handler takes over the size that worked.
  large.minSide = 64;
  test::d3d9Script().failures["CreateTexture"] = large;
  TestTarget target(256, 128);
  ASSERT_TRUE(target.allocate());
  EXPECT_EQ(32, target.width);
  EXPECT_EQ(16, target.height);
  D3DXRTS_DESC rts;
  target.renderToSurface()->GetDesc(&rts);
  EXPECT_EQ(32u, rts.Width);
}

TEST_F(ProcRenderTargetTest, AFormatTheDeviceCannotTakeIsReported) {
  // The only format offered is a compressed one, which cannot replace the 32-bit colour format of
  // the target. The search fails before CreateTexture is called, so no halving takes place.
  test::d3d9Script().adapters[0].textureFormats = {D3DFMT_DXT1};
  TestTarget target(16, 8);
  EXPECT_FALSE(target.allocate());
  // F is the D3D format number in hex: 0x15 is 21, D3DFMT_A8R8G8B8. The usage shown is the
  // handler's own, without the dynamic flag.
  EXPECT_TRUE(log.has("ProcRenderTarget: Can't find valid texture format (W=16 H=8, "
                      "F=00000015, Usage=00000001)."));
  EXPECT_TRUE(creations().empty());
}

TEST_F(ProcRenderTargetTest, AFailedRenderToSurfaceObjectKeepsTheTexture) {
  // The texture is made before the render-to-surface object, so a failure at this second step
  // returns false but leaves the texture in place. A caller cannot take false to mean that nothing
  // is held; drawing is refused because the object is missing.
  test::d3d9Script().failures["D3DXCreateRenderToSurface"] = {E_OUTOFMEMORY, 0, 1};
  TestTarget target(16, 16);
  EXPECT_FALSE(target.allocate());
  EXPECT_NE(nullptr, target.texture);
  EXPECT_EQ(nullptr, target.renderToSurface());
  EXPECT_FALSE(target.beginRender(true));
  EXPECT_EQ(nullptr, target.drawingSurface);
}

// There are two refusals with different noise: a missing texture is logged, while a target marked
// as not renderable is turned down in silence.
TEST_F(ProcRenderTargetTest, DrawingNeedsATextureAndARenderableTarget) {
  TestTarget target(16, 16);
  EXPECT_FALSE(target.beginRender(true));
  EXPECT_TRUE(log.has("First allocate render target texture, then render"));
  EXPECT_TRUE(test::d3d9Calls("Clear").empty());

  log.clear();
  // Allocation still succeeds for such a target and gives it a texture, but no render-to-surface
  // object, so begin and end both return false.
  target.setRenderable(false);
  ASSERT_TRUE(target.allocate());
  EXPECT_EQ(nullptr, target.renderToSurface());
  EXPECT_FALSE(target.beginRender(true));
  EXPECT_FALSE(target.endRender());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(ProcRenderTargetTest, DrawingGoesIntoLevelZeroClearedToTheBackgroundColour) {
  // No clear colour is set on the target, so this one is used: full blue and full alpha become
  // 0xFF0000FF in the pixels read at the end.
  renderSettings().backColor = ARGBColor{0.0f, 0.0f, 1.0f, 1.0f};
  // A texture on a stage is taken off before drawing.
  IDirect3DTexture9* bound = nullptr;
  ASSERT_EQ(D3D_OK, device()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bound,
                                            nullptr));
  // The texture reaches stage 3 through the state block and the state cache, as in normal drawing;
  // the check below makes sure it really got to the device, or its removal would prove nothing.
  core.shaderManager->materialState().setTexture(3, bound);
  core.shaderManager->materialState().apply(*core.stateCache);
  ASSERT_NE(nullptr, device()->boundTexture(3));

  TestTarget target(32, 16);
  ASSERT_TRUE(target.allocate());
  // Forgets the calls made so far, so that the clears and gamma ramps counted below come from
  // beginRender alone.
  test::clearD3D9Calls();
  ASSERT_TRUE(target.beginRender(true));
  EXPECT_EQ(nullptr, device()->boundTexture(3));
  ASSERT_NE(nullptr, target.drawingSurface);
  // The device notes the serial of the texture it draws into; 0 stands for none, which is what
  // endRender has to bring back.
  EXPECT_EQ(static_cast<SoftwareTexture9*>(target.texture)->serial(),
            device()->state().renderTargetTexture);
  D3DVIEWPORT9 viewport;
  device()->GetViewport(&viewport);
  EXPECT_EQ(32u, viewport.Width);
  EXPECT_EQ(16u, viewport.Height);
  std::vector<test::D3D9Call> clears = test::d3d9Calls("Clear");
  ASSERT_EQ(1u, clears.size());
  // The recorded arguments leave out the rectangle pointer: index 1 holds the flags, 2 the colour
  // and 3 the depth.
  EXPECT_EQ(double(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL), clears[0].args[1]);
  EXPECT_EQ(1.0, clears[0].args[3]);
  // The target's own depth surface is cleared to 1.
  SoftwareDepthBuffer* depth = device()->depthStencilSurface()->depthStore();
  EXPECT_EQ(32u, depth->width);
  EXPECT_EQ(1.0f, depth->depth[0]);
  // With a depth buffer the gamma ramp is applied again.
  std::vector<test::D3D9Call> ramps = test::d3d9Calls("SetGammaRamp");
  ASSERT_EQ(1u, ramps.size());
  EXPECT_EQ(double(D3DSGR_CALIBRATE), ramps[0].args[1]);

  // Pixels are read only after the end of drawing, when the surface has been let go and the render
  // target put back.
  ASSERT_TRUE(target.endRender());
  EXPECT_EQ(nullptr, target.drawingSurface);
  EXPECT_EQ(0, device()->state().renderTargetTexture);
  EXPECT_EQ(std::vector<uint32_t>(32 * 16, 0xFF0000FFu), pixels(target));
  // Drops the reference the test got from CreateTexture.
  bound->Release();
}

TEST_F(ProcRenderTargetTest, ATargetWithoutDepthBufferIsClearedInColourOnly) {
  // Mark the device's own depth buffer to see that it is not touched.
  ASSERT_EQ(D3D_OK, device()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0));
  TestTarget target(16, 16);
  target.setDepthBuffer(false);
  // A colour of the target's own replaces the background colour, and its alpha of 0x80 is expected
  // in the pixels unchanged.
  target.setClearColour(0x80402010u);
  ASSERT_TRUE(target.allocate());
  test::clearD3D9Calls();
  ASSERT_TRUE(target.beginRender(true));
  // The device's depth surface is taken off while drawing, so the 0.25 written above must still be
  // there at the end.
  EXPECT_EQ(nullptr, device()->depthStencilSurface());
  std::vector<test::D3D9Call> clears = test::d3d9Calls("Clear");
  ASSERT_EQ(1u, clears.size());
  EXPECT_EQ(double(D3DCLEAR_TARGET), clears[0].args[1]);
  EXPECT_EQ(double(0x80402010u), clears[0].args[2]);
  // The gamma ramp goes with the depth buffer: a target without one starts drawing without setting
  // it again.
  EXPECT_TRUE(test::d3d9Calls("SetGammaRamp").empty());
  ASSERT_TRUE(target.endRender());
  EXPECT_EQ(0.25f, device()->depthBuffer().depth[0]);
  EXPECT_EQ(std::vector<uint32_t>(16 * 16, 0x80402010u), pixels(target));
}

// The first bracket fills the 8 x 8 = 64 pixels with a known colour; the second begins with false
// and must leave them as they were.
TEST_F(ProcRenderTargetTest, WithoutClearTheTargetKeepsItsPixels) {
  TestTarget target(8, 8);
  target.setClearColour(0xFF112233u);
  ASSERT_TRUE(target.allocate());
  ASSERT_TRUE(target.beginRender(true));
  ASSERT_TRUE(target.endRender());
  // The first bracket did clear, so its call has to be forgotten before the absence of a clear can
  // be checked.
  test::clearD3D9Calls();
  ASSERT_TRUE(target.beginRender(false));
  EXPECT_TRUE(test::d3d9Calls("Clear").empty());
  ASSERT_TRUE(target.endRender());
  EXPECT_EQ(std::vector<uint32_t>(64, 0xFF112233u), pixels(target));
}

TEST_F(ProcRenderTargetTest, RunningOutOfMemoryAtTheStartHalvesTheTarget) {
  // Running out of video memory and out of system memory are treated alike.
  for (HRESULT failure : {D3DERR_OUTOFVIDEOMEMORY, E_OUTOFMEMORY}) {
    TestTarget target(64, 32);
    ASSERT_TRUE(target.allocate());
    log.clear();
    // The refusal applies to one call only, which lets the second beginRender below succeed
    // without resetting the script.
    test::d3d9Script().failures["BeginScene"] = {failure, 0, 1};
    // The target is rebuilt at half size, yet this call still returns false: the caller loses one
    // draw and can begin again on the next.
    EXPECT_FALSE(target.beginRender(true));
    EXPECT_EQ(nullptr, target.drawingSurface);
    EXPECT_TRUE(log.has(std::string("Failed begin scene for RT texture [proctest]: ") +
                        d3dErrorText(failure)));
    EXPECT_TRUE(log.has("Try reduce texture [proctest] size to 32x16"));
    // One allocation by the test and one by beginRender, which goes through the virtual allocate,
    // so a subclass takes part in the rebuild.
    EXPECT_EQ(2, target.allocations);
    EXPECT_EQ(32, target.width);
    EXPECT_EQ(16, target.height);
    ASSERT_NE(nullptr, target.texture);
    D3DSURFACE_DESC desc;
    static_cast<IDirect3DTexture9*>(target.texture)->GetLevelDesc(0, &desc);
    EXPECT_EQ(32u, desc.Width);
    // The next draw works at the new size.
    EXPECT_TRUE(target.beginRender(true));
    EXPECT_TRUE(target.endRender());
  }
}

// Halving only helps when memory is short. For other errors the failure is logged, and the target
// keeps its size and its single allocation.
TEST_F(ProcRenderTargetTest, OtherFailuresAtTheStartKeepTheSize) {
  TestTarget target(64, 32);
  ASSERT_TRUE(target.allocate());
  test::d3d9Script().failures["BeginScene"] = {D3DERR_INVALIDCALL, 0, 1};
  EXPECT_FALSE(target.beginRender(true));
  EXPECT_TRUE(log.contains("Failed begin scene for RT texture [proctest]: "));
  EXPECT_FALSE(log.contains("Try reduce texture"));
  EXPECT_EQ(64, target.width);
  EXPECT_EQ(1, target.allocations);
}

// Integer halving of 1 gives 0, which is no valid texture size, so each side is held at 1. The
// message is still written, with an unchanged 1x1.
TEST_F(ProcRenderTargetTest, ATinyTargetNeverShrinksBelowOnePixel) {
  TestTarget target(1, 1);
  ASSERT_TRUE(target.allocate());
  test::d3d9Script().failures["BeginScene"] = {D3DERR_OUTOFVIDEOMEMORY, 0, 1};
  EXPECT_FALSE(target.beginRender(true));
  EXPECT_EQ(1, target.width);
  EXPECT_EQ(1, target.height);
  EXPECT_TRUE(log.has("Try reduce texture [proctest] size to 1x1"));
}

// The object disappears between begin and end. releaseSource must then close the open scene
// itself, because endRender has nothing left to end it with and returns false.
TEST_F(ProcRenderTargetTest, EndingWithoutObjectOnlyDropsTheSurface) {
  TestTarget target(8, 8);
  ASSERT_TRUE(target.allocate());
  ASSERT_TRUE(target.beginRender(false));
  // Released while drawing: the device is put back.
  target.releaseSource();
  EXPECT_FALSE(device()->inScene());
  EXPECT_EQ(0, device()->state().renderTargetTexture);
  EXPECT_FALSE(target.endRender());
  // The texture outlives releaseSource and goes only here.
  target.release();
  EXPECT_EQ(nullptr, target.texture);
}

}  // namespace
