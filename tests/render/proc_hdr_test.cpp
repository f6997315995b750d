// The depth and HDR targets: their allocation and sizing from the video
// profile, the set-up of the HDR and shadow slots, and what their drawing
// operations leave on the device - the back buffer's copy, the full-screen
// quads with their filter constants, the bright pass's bloom values, the
// soft-shadow casters and the top-down area pass.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_software/software_surface.h"
#include "render/proc_hdr.h"
#include "render/video_services.h"
#include "render/proc_texture_table.h"
#include "render/render_lists.h"
#include "render/render_settings.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "tests/render/proc_hdr_fixture.h"

using namespace platform;
using namespace platform::test;

namespace {

using Lines = std::vector<std::string>;

// Tests that check device work empty the recording with clearD3D9Calls just before the pass:
// targetWork lists whatever was recorded since then, so leftovers of the set-up or of an earlier
// case would mix with the pass's own copies and draws.
class ProcHdrTest : public ProcHdrCoreTest {
 protected:
  // A 1280 x 1024 back buffer with bloom, without depth of field.
  void startBloom() {
    // startWith asserts inside itself; the wrapper leaves startBloom on such a failure, before
    // targets are set up on a core that did not start.
    ASSERT_NO_FATAL_FAILURE(startWith(1280, 1024, [](VideoSettings& v) {
      v.ppBloom = 1;
      v.ppDepth = 0;
    }));
    setupTargets();
  }

  // The normalised weights g(k) of the kernel's taps in their order: 0, then
  // +k and -k for k = 1, 3, 5, ...
  static std::vector<double> kernelWeights(int taps, double deviation) {
    // Starts with g(0) = 1 and adds a pair for each odd k below `taps`, so an odd count gives
    // exactly that many weights. With 5 taps and deviation 5: g(1) = 0.980 and g(3) = 0.835 sum to
    // 4.631 with the centre, which gives 0.216, 0.212, 0.212, 0.180, 0.180.
    std::vector<double> w = {1.0};
    for (int k = 1; k < taps; k += 2) {
      const double g = std::exp(-double(k * k) / (2.0 * deviation * deviation));
      w.push_back(g);
      w.push_back(g);
    }
    double sum = 0.0;
    for (double v : w) sum += v;
    for (double& v : w) v /= sum;
    return w;
  }
};

// A shadow caster that notes its draws and the target it drew into.
class NotingCaster : public RenderShadowCaster {
 public:
  // The list and the device are borrowed, not owned: both have to outlive the caster. Several
  // casters share one list, so it also records the order between them.
  NotingCaster(std::string name, Lines* drawn, SoftwareDevice9* device)
      : name(std::move(name)), drawn(drawn), device(device) {}
  void shadowBoneAnchor() override {
    // A missing target or a container serial of 0 notes the bare name, so a caster drawn while no
    // texture is the target yields a line that differs from the expected one.
    SoftwareSurfaceBase9* target = device->renderTargetSurface();
    drawn->push_back(name + (target && target->containerSerial() != 0 ? " into a target" : ""));
  }
  std::string name;
  Lines* drawn;
  SoftwareDevice9* device;
};

TEST_F(ProcHdrTest, BloomWithoutDepthOfFieldSizesItsThreeTargetsAndReleasesTheOthers) {
  // Depth of field first, so that its targets have something to release.
  ASSERT_NO_FATAL_FAILURE(startWith(1280, 1024, [](VideoSettings& v) {
    v.ppBloom = 1;
    v.ppDepth = 1;
  }));
  setupTargets();
  // Confirms that the target exists under depth of field; without this the null handlers checked
  // at the end could mean it was never made.
  ASSERT_NE(handler(ProcTextureTable::kPoissonDof), nullptr);
  video->profile().ppDepth = 0;
  setupTargets();

  // The copy keeps the back buffer's size, while the two bloom targets are halved once by the
  // default power: 1280 >> 1 = 640 and 1024 >> 1 = 512.
  struct Case {
    int index;
    const char* name;
    int width, height;
  } held[] = {{ProcTextureTable::kHdr3, "prochdr3", 1280, 1024},
              {ProcTextureTable::kHdr4, "prochdr4", 640, 512},
              {ProcTextureTable::kHdr5, "prochdr5", 640, 512}};
  for (const Case& c : held) {
    ProcHDR* target = hdr(c.index);
    ASSERT_NE(target, nullptr) << c.name;
    EXPECT_EQ(target->name, c.name);
    ASSERT_NE(target->texture, nullptr) << c.name;
    D3DSURFACE_DESC desc{};
    static_cast<IDirect3DTexture9*>(target->texture)->GetLevelDesc(0, &desc);
    EXPECT_EQ(int(desc.Width), c.width) << c.name;
    EXPECT_EQ(int(desc.Height), c.height) << c.name;
    EXPECT_EQ(desc.Format, video->device.presentParameters.BackBufferFormat) << c.name;
    EXPECT_EQ(target->width, c.width) << c.name;
    EXPECT_EQ(target->height, c.height) << c.name;
    EXPECT_FALSE(target->depthBuffer) << c.name;
  }
  for (int released : {ProcTextureTable::kHdr1, ProcTextureTable::kHdr2,
                       ProcTextureTable::kPoissonDof}) {
    EXPECT_EQ(handler(released), nullptr) << released;
  }
  // The copy of the back buffer is filled by copying, never drawn into.
  EXPECT_FALSE(hdr(ProcTextureTable::kHdr3)->renderable);
  EXPECT_TRUE(hdr(ProcTextureTable::kHdr4)->renderable);
}

TEST_F(ProcHdrTest, NeitherEffectNorMinimumDetailsHoldNoHdrTarget) {
  startBloom();
  // Each row rules the targets out in its own way: full details with both effects off, both
  // effects on at details 0, and depth of field on a device marked low-end although its details
  // are 1.
  struct Case {
    int details, depth, bloom;
    bool lowEnd;
  } cases[] = {{2, 0, 0, false}, {0, 1, 1, false}, {1, 1, 0, true}};
  for (const Case& c : cases) {
    VideoSettings& v = video->profile();
    v.details = c.details;
    v.ppDepth = c.depth;
    v.ppBloom = c.bloom;
    video->device.lowEnd = c.lowEnd;
    setupTargets();
    for (int index : {ProcTextureTable::kHdr1, ProcTextureTable::kHdr2, ProcTextureTable::kHdr3,
                      ProcTextureTable::kHdr4, ProcTextureTable::kHdr5,
                      ProcTextureTable::kPoissonDof}) {
      EXPECT_EQ(handler(index), nullptr) << c.details << " " << index;
    }
    // Back to bloom, which holds its three again.
    v.details = 2;
    v.ppBloom = 1;
    video->device.lowEnd = false;
    setupTargets();
    // The next case has to begin with targets held, so that its null handlers show a release.
    // ppDepth keeps the last case's value here, which does no harm because each case sets it anew.
    ASSERT_NE(handler(ProcTextureTable::kHdr5), nullptr);
  }
}

TEST_F(ProcHdrTest, DepthOfFieldTargetsFollowTheDownscalePowers) {
  setKey("render", "HDR_BB_downscale_power", "1");
  setKey("render", "HDR_depth_downscale_power", "2");
  ASSERT_NO_FATAL_FAILURE(startWith(1280, 1024, [](VideoSettings& v) { v.ppDepth = 1; }));
  setupTargets();
  EXPECT_EQ(hdr(ProcTextureTable::kHdr3)->width, 640);
  EXPECT_EQ(hdr(ProcTextureTable::kHdr3)->height, 512);
  // The depth power counts on top of the back buffer's: 1 + 2 = 3 halvings, so 1280 >> 3 = 160 and
  // 1024 >> 3 = 128. The final depth of field target below follows the back buffer's power alone.
  for (int index : {ProcTextureTable::kHdr1, ProcTextureTable::kHdr2}) {
    EXPECT_EQ(hdr(index)->width, 160);
    EXPECT_EQ(hdr(index)->height, 128);
  }
  EXPECT_EQ(hdr(ProcTextureTable::kPoissonDof)->width, 640);
  EXPECT_EQ(hdr(ProcTextureTable::kPoissonDof)->height, 512);
  // Without bloom its two targets are released.
  EXPECT_EQ(handler(ProcTextureTable::kHdr4), nullptr);
  EXPECT_EQ(handler(ProcTextureTable::kHdr5), nullptr);
}

TEST_F(ProcHdrTest, TargetsAddedWhileTheManagerIsLoadingAreMadeAtTheirSize) {
  ASSERT_NO_FATAL_FAILURE(startWith(1280, 1024));
  setupTargets();
  // With the manager already marked as allocated, createRenderTargets has to give the new targets
  // their textures itself; allocateAll is deliberately not called again after bloom is switched
  // on.
  ASSERT_TRUE(core.textureManager->allocated);
  video->profile().ppBloom = 1;
  log.clear();
  ASSERT_TRUE(core.textureManager->createRenderTargets());
  ASSERT_NE(hdr(ProcTextureTable::kHdr5), nullptr);
  EXPECT_NE(hdr(ProcTextureTable::kHdr5)->texture, nullptr);
  EXPECT_EQ(hdr(ProcTextureTable::kHdr5)->width, 640);
  // This is the message allocate() logs for a target without a size, so its absence shows that the
  // size was set before the texture was made.
  EXPECT_FALSE(log.contains("Setup texture"));
  EXPECT_FALSE(log.contains("Fail initialize"));
}

TEST_F(ProcHdrTest, AFailedSlotReleasesAllSixAndIsReported) {
  startBloom();
  core.procTextures->releaseAll();
  // Taking the handlers away from the manager is what makes the set-ups below fail.
  // createRenderTargets still returns true: the failures show only in the log and in the empty
  // slots.
  core.textureManager->destroyHandlers();
  log.clear();
  ASSERT_TRUE(core.textureManager->createRenderTargets());
  EXPECT_EQ(log.count("Fail initialize texture HDR-AA-BB"), 1);
  EXPECT_EQ(log.count("Fail initialize texture HDRE"), 1);
  EXPECT_EQ(log.count("Fail initialize texture HDRD"), 1);
  EXPECT_EQ(log.count("Fail initialize shadowA"), 1);
  for (int index : {ProcTextureTable::kHdr3, ProcTextureTable::kHdr4, ProcTextureTable::kHdr5,
                    ProcTextureTable::kShadow1}) {
    EXPECT_EQ(handler(index), nullptr) << index;
  }
}

TEST_F(ProcHdrTest, ShadowTargetsTakeTheirSizeFromDetailsQualityAndSoftShadows) {
  // The side is 4096 >> ((2 - details) + (2 - quality)): details 1 and quality 0 shift by 1 + 2 =
  // 3, giving 512. The soft cap of 1024 applies to the row with details 2 and shadows 2, the only
  // one that also gets the second target. Details 0 or shadows 0 make neither.
  struct Case {
    int details, quality, shadows;
    bool made;
    int side;       // of both sides
    bool second;    // the soft-shadow target too
  } cases[] = {
      {1, 1, 1, true, 1024, false},   // 4096 >> 2
      {2, 2, 2, true, 1024, true},    // 4096 capped
      {2, 1, 1, true, 2048, false},   // 4096 >> 1
      {1, 0, 2, true, 512, false},    // 4096 >> 3; soft shadows need high details
      {0, 2, 2, false, 0, false},
      {2, 2, 0, false, 0, false},
  };
  ASSERT_NO_FATAL_FAILURE(startWith(1280, 1024));
  for (const Case& c : cases) {
    // Labels a failure with the row's three settings run together: 211 is details 2, quality 1,
    // shadows 1.
    SCOPED_TRACE(::testing::Message() << c.details << c.quality << c.shadows);
    VideoSettings& v = video->profile();
    v.details = c.details;
    v.quality = c.quality;
    v.shadows = c.shadows;
    // Empties the slots first, so that a row which makes no target cannot pass or fail on one left
    // by the row before.
    core.procTextures->releaseAll();
    EXPECT_EQ(createShadowTargets(*core.procTextures), c.made);
    ProcHDR* first = hdr(ProcTextureTable::kShadow1);
    ProcHDR* second = hdr(ProcTextureTable::kShadow2);
    EXPECT_EQ(first != nullptr, c.made);
    EXPECT_EQ(second != nullptr, c.second);
    for (ProcHDR* target : {first, second}) {
      if (!target) continue;
      EXPECT_EQ(target->width, c.side);
      EXPECT_EQ(target->height, c.side);
      EXPECT_EQ(target->format, uint32_t(D3DFMT_A8));
      EXPECT_EQ(target->levels, 1u);
      EXPECT_TRUE(target->ownClearColour);
      EXPECT_EQ(target->clearColour, 0u);
      EXPECT_FALSE(target->depthBuffer);
    }
  }
  core.procTextures->releaseAll();
}

TEST_F(ProcHdrTest, TheShadowSectionSetsTheBaseSizeAndTheSoftCap) {
  setKey("shadow", "shadow_texture_max_width", "2048");
  setKey("shadow", "shadow_texture_max_height", "1024");
  setKey("shadow", "shadow_soft_texture_max", "256");
  ASSERT_NO_FATAL_FAILURE(startWith(1280, 1024, [](VideoSettings& v) {
    v.details = 1;
    v.quality = 1;
    v.shadows = 1;
  }));
  core.procTextures->releaseAll();
  ASSERT_TRUE(createShadowTargets(*core.procTextures));
  // Details 1 and quality 1 shift both base sides by 2, each on its own: 2048 >> 2 = 512 and 1024
  // >> 2 = 256, so the target need not be square.
  EXPECT_EQ(hdr(ProcTextureTable::kShadow1)->width, 512);
  EXPECT_EQ(hdr(ProcTextureTable::kShadow1)->height, 256);
  VideoSettings& v = video->profile();
  v.details = 2;
  v.quality = 2;
  v.shadows = 2;
  core.procTextures->releaseAll();
  ASSERT_TRUE(createShadowTargets(*core.procTextures));
  // Nothing is shifted at details 2 and quality 2; the soft cap then cuts each side separately,
  // 2048 and 1024 both to 256.
  EXPECT_EQ(hdr(ProcTextureTable::kShadow2)->width, 256);
  EXPECT_EQ(hdr(ProcTextureTable::kShadow2)->height, 256);
  core.procTextures->releaseAll();
}

TEST_F(ProcHdrTest, AllocationsAndTheirMessages) {
  ASSERT_NO_FATAL_FAILURE(startWith(1280, 1024));
  ProcHDR unsized("prochdr_test");
  // A size is a precondition of allocate(): without one it refuses and logs, and the same object
  // can be allocated once setSize has been called.
  EXPECT_FALSE(unsized.allocate());
  EXPECT_TRUE(log.has("Setup texture [prochdr_test] first. Fail allocate"));

  unsized.setSize(64, 32);
  ASSERT_TRUE(unsized.allocate());
  // No format was chosen, so the target took the back buffer's.
  EXPECT_EQ(unsized.format, uint32_t(video->device.presentParameters.BackBufferFormat));
  EXPECT_FALSE(unsized.allocate());
  EXPECT_TRUE(log.has("Can't twice allocate prochdr_test texture"));

  ProcDepth depth;
  EXPECT_EQ(depth.name, "procdepth");
  // The 256 is only the size it is constructed with; allocate() replaces it with the back buffer's
  // 1280 x 1024, so this target needs no setSize.
  EXPECT_EQ(depth.width, 256);
  EXPECT_TRUE(depth.depthBuffer);
  EXPECT_TRUE(depth.ownClearColour);
  ASSERT_TRUE(depth.allocate());
  EXPECT_EQ(depth.width, 1280);
  EXPECT_EQ(depth.height, 1024);
  EXPECT_EQ(depth.format, uint32_t(D3DFMT_A8R8G8B8));
  EXPECT_FALSE(depth.dynamic);
  EXPECT_NE(depth.renderToSurface(), nullptr);

  // A device that makes no texture at all.
  d3d9Script().failures["CreateTexture"] = D3D9Failure{};
  ProcHDR refused("prochdr_refused");
  refused.setSize(64, 64);
  log.clear();
  EXPECT_FALSE(refused.allocate());
  EXPECT_TRUE(log.has("Cant allocate procedure texture [prochdr_refused]"));
  // Lifts the scripted refusal, which would otherwise hit textures created after this point as
  // well.
  d3d9Script().failures.clear();
}

TEST_F(ProcHdrTest, AFrameWithBloomCopiesIntoHdr3AndDrawsQuadsIntoHdr4AndHdr5) {
  startBloom();
  scene.camera = &camera;
  video->postProcessing = true;
  clearD3D9Calls();
  ASSERT_TRUE(video->renderFrame());
  video->presentFrame();
  // The bright pass reads the copy into ProcHDR5, then four blurs go back and forth between 5 and
  // 4, because a pass cannot sample the texture it is drawing into. The even number of blurs
  // brings the result back to ProcHDR5.
  EXPECT_EQ(targetWork(),
            (Lines{"copy prochdr3", "draw prochdr5 prochdr3", "draw prochdr4 prochdr5",
                   "draw prochdr5 prochdr4", "draw prochdr4 prochdr5", "draw prochdr5 prochdr4"}));
  // The same size on both sides: one whole-surface copy without filtering.
  const std::vector<D3D9Call> copies = d3d9Calls("StretchRect");
  // In a recorded StretchRect, argument 3 is the target's texture, 4 the filter, 5 to 8 the source
  // rectangle and 9 to 12 the target rectangle; 11 and 12 are therefore its right and bottom
  // edges.
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].args[4], double(D3DTEXF_NONE));
  EXPECT_EQ(copies[0].args[11], 1280.0);
  EXPECT_EQ(copies[0].args[12], 1024.0);
  // Each quad is the interface's unit quad: a list of two triangles.
  for (const D3D9Draw& draw : d3d9Draws()) {
    // Draws with no texture as their target went to the back buffer and are not part of the
    // passes.
    if (draw.state->renderTargetTexture == 0) continue;
    EXPECT_EQ(draw.type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draw.primitiveCount, 2u);
  }
  EXPECT_TRUE(hdr(ProcTextureTable::kHdr3)->state & DXTextureHandler::kStateAlpha);
}

// A camera whose aspect fits a narrower picture than the back buffer:
// 160 pixels of bars on each side.
class PillarboxCamera : public VideoCameraService {
 public:
  void fitViewportAspect(D3DVIEWPORT9& v, float, float) override {
    // On the 1280 wide back buffer this leaves 960 columns starting at 160, so the picture's right
    // edge is at 160 + 960 = 1120.
    v.X += 160;
    v.Width -= 320;
  }
};

TEST_F(ProcHdrTest, ACopyOfTheBackBufferSizeTakesOnlyTheCamerasPicture) {
  startBloom();
  // Hides the fixture's camera of the same name. The video services hold only a pointer to it, so
  // the previous camera is put back after the copy, before this local goes out of scope.
  PillarboxCamera camera;
  VideoCameraService* was = videoServices().camera;
  videoServices().camera = &camera;
  clearD3D9Calls();
  ASSERT_TRUE(hdr(ProcTextureTable::kHdr3)->downsampleBackBuffer());
  videoServices().camera = was;
  // The target has the back buffer's size, but the picture is the fitted
  // part: it is stretched over the whole target, the bars left behind.
  const std::vector<D3D9Call> copies = d3d9Calls("StretchRect");
  ASSERT_EQ(copies.size(), 1u);
  const std::vector<double> rects(copies[0].args.begin() + 5, copies[0].args.end());
  EXPECT_EQ(rects, (std::vector<double>{160, 0, 1120, 1024, 0, 0, 1280, 1024}));
}

TEST_F(ProcHdrTest, ASmallerCopyTakesTheBackBufferIntoTheWholeTarget) {
  setKey("render", "HDR_BB_downscale_power", "1");
  startBloom();
  // The back buffer holds one colour; the copy holds it too.
  IDirect3DDevice9* d = video->device.d3dDevice;
  d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0);
  clearD3D9Calls();
  ProcHDR* copy = hdr(ProcTextureTable::kHdr3);
  ASSERT_TRUE(copy->downsampleBackBuffer());
  const std::vector<D3D9Call> copies = d3d9Calls("StretchRect");
  ASSERT_EQ(copies.size(), 1u);
  const std::vector<double> rects(copies[0].args.begin() + 5, copies[0].args.end());
  EXPECT_EQ(rects, (std::vector<double>{0, 0, 1280, 1024, 0, 0, 640, 512}));
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(static_cast<IDirect3DTexture9*>(copy->texture)->GetSurfaceLevel(0, &level), D3D_OK);
  IDirect3DSurface9* readBack = nullptr;
  // GetRenderTargetData copies only into a system-memory surface of the same size and format as
  // the render target, hence the target's own format here.
  ASSERT_EQ(d->CreateOffscreenPlainSurface(640, 512, D3DFORMAT(copy->format), D3DPOOL_SYSTEMMEM,
                                           &readBack, nullptr),
            D3D_OK);
  ASSERT_EQ(d->GetRenderTargetData(level, readBack), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(readBack->LockRect(&locked, nullptr, 0), D3D_OK);
  const uint32_t pixel = *static_cast<const uint32_t*>(locked.pBits);
  readBack->UnlockRect();
  readBack->Release();
  level->Release();
  // The top byte is masked off, so only red, green and blue are compared.
  EXPECT_EQ(pixel & 0x00FFFFFFu, 0x00336699u);

  // Without its texture nothing is copied.
  copy->releaseTexture();
  clearD3D9Calls();
  EXPECT_FALSE(copy->downsampleBackBuffer());
  EXPECT_TRUE(d3d9Calls("StretchRect").empty());
}

// A copy the device refuses fails the pass, whether the target is the back
// buffer's size (power 0) or smaller (power 1); the same copy allowed again
// succeeds.
struct DownscaleCase {
  const char* power;
  int width;  // of the copy's target
};

class ProcHdrRefusedCopyTest : public ProcHdrTest,
                               public ::testing::WithParamInterface<DownscaleCase> {};

TEST_P(ProcHdrRefusedCopyTest, ACopyTheDeviceRefusesFailsTheDownsample) {
  setKey("render", "HDR_BB_downscale_power", GetParam().power);
  ASSERT_NO_FATAL_FAILURE(startBloom());
  ProcHDR* copy = hdr(ProcTextureTable::kHdr3);
  // Checks that the power took effect (1280 >> 1 = 640), so that the two instances really test an
  // equal-sized copy and a shrinking one.
  ASSERT_EQ(copy->width, GetParam().width);
  // Two different codes, so the pass has to recognise failure in general and not one particular
  // result.
  for (const HRESULT refusal : {D3DERR_INVALIDCALL, E_FAIL}) {
    d3d9Script().failures["StretchRect"] = D3D9Failure{refusal, 0, 1};
    clearD3D9Calls();
    EXPECT_FALSE(copy->downsampleBackBuffer());
    const std::vector<D3D9Call> copies = d3d9Calls("StretchRect");
    // Exactly one call: a refused copy is not tried again within the pass. After the refusal is
    // lifted the same target copies normally, so the failure leaves nothing behind in it.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].result, refusal);
    d3d9Script().failures.clear();
    EXPECT_TRUE(copy->downsampleBackBuffer());
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProcHdrRefusedCopyTest,
                         ::testing::Values(DownscaleCase{"0", 1280}, DownscaleCase{"1", 640}));

TEST_F(ProcHdrTest, AThirteenTapKernelSamplesAtOddMultiplesOfTheOffset) {
  startBloom();
  // ProcHDR5 is 640 x 512; the blur reads it into ProcHDR4.
  ProcHDR* target = hdr(ProcTextureTable::kHdr4);
  TextureSlot& source = slot(ProcTextureTable::kHdr5);
  struct Case {
    const char* what;
    float offsetX, offsetY;
    int32_t power;
    double stepX, stepY;  // the texture-space step of k = 1
  } cases[] = {
      {"horizontal", 4.0f, 0.0f, 0, 4.0 / 640.0, 0.0},
      {"vertical", 0.0f, 4.0f, 0, 0.0, 4.0 / 512.0},
      {"halved by a negative power", 4.0f, 0.0f, -1, 2.0 / 640.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearD3D9Calls();
    // An offset of 4 texels on a 640 wide source makes the first step 4 / 640 = 0.00625; the taps
    // lie at 0, +-1, +-3 and so on up to +-11 steps, the last at 0.06875. A power of -1 halves the
    // offset to 2 texels.
    ASSERT_TRUE(target->renderGaussianBlur(source, c.offsetX, c.offsetY, 5.0f, 5, c.power));
    const std::vector<FilterTap> taps = drawnTaps(kGaussianRegister, kGaussianFilterTaps);
    ASSERT_EQ(taps.size(), size_t(kGaussianFilterTaps));
    const std::vector<double> weights = kernelWeights(kGaussianFilterTaps, 5.0);
    std::vector<int> steps = {0};
    for (int k = 1; k < kGaussianFilterTaps; k += 2) {
      steps.push_back(k);
      steps.push_back(-k);
    }
    for (int i = 0; i < kGaussianFilterTaps; ++i) {
      EXPECT_NEAR(taps[i].x, steps[i] * c.stepX, 1e-6) << i;
      EXPECT_NEAR(taps[i].y, steps[i] * c.stepY, 1e-6) << i;
      EXPECT_NEAR(taps[i].z, weights[i], 1e-6) << i;
    }
    const std::vector<FilterTap> small = drawnTaps(kGaussianSmallRegister, 5);
    // The small kernel is normalised by itself and is not the start of the large one: its centre
    // weighs 0.216, against 0.140 in the thirteen-tap kernel. Only the positions are shared.
    const std::vector<double> smallWeights = kernelWeights(5, 5.0);
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(small[i].x, steps[i] * c.stepX, 1e-6) << i;
      EXPECT_NEAR(small[i].z, smallWeights[i], 1e-6) << i;
    }
    // The quad drew the source into the target.
    EXPECT_EQ(targetWork(), (Lines{"draw prochdr4 prochdr5"}));
  }
}

TEST_F(ProcHdrTest, TheKernelOfANegativeOffsetWeighsAllTapsAlike) {
  FilterTap taps[kGaussianFilterSmallTaps];
  // A negative offset mirrors the positions, so the first tap of a pair now lies on the negative
  // side, and the weights drop the Gaussian for an even 1 / 5 each.
  ASSERT_TRUE(gaussianKernel(kGaussianFilterSmallTaps, 640.0f, 512.0f, -4.0f, 0.0f, 5.0f, taps));
  for (const FilterTap& tap : taps) EXPECT_NEAR(tap.z, 0.2f, 1e-6);
  EXPECT_NEAR(taps[1].x, -4.0f / 640.0f, 1e-7);
  EXPECT_NEAR(taps[2].x, 4.0f / 640.0f, 1e-7);
}

TEST_F(ProcHdrTest, ABlurWithoutAPositiveDeviationIsRefused) {
  startBloom();
  ProcHDR* target = hdr(ProcTextureTable::kHdr4);
  // The NaN matters: each ordered comparison with it is false, so a check for `deviation <= 0`
  // would let it through. Only a test that demands a positive value refuses all three.
  for (float deviation : {0.0f, -2.0f, std::nanf("")}) {
    log.clear();
    clearD3D9Calls();
    EXPECT_FALSE(target->renderGaussianBlur(slot(ProcTextureTable::kHdr5), 4.0f, 0.0f, deviation,
                                            5, 0));
    EXPECT_TRUE(log.contains("Can't generate [prochdr4] procedure texture: blur deviation"));
    EXPECT_TRUE(d3d9Draws().empty());
  }
  FilterTap taps[kGaussianFilterTaps];
  EXPECT_FALSE(gaussianKernel(kGaussianFilterTaps, 640.0f, 512.0f, 4.0f, 0.0f, 0.0f, taps));
  // An even count is refused because the taps are a centre plus pairs, and a source width of 0
  // because positions are divided by it.
  EXPECT_FALSE(gaussianKernel(4, 640.0f, 512.0f, 4.0f, 0.0f, 5.0f, taps));
  EXPECT_FALSE(gaussianKernel(kGaussianFilterTaps, 0.0f, 512.0f, 4.0f, 0.0f, 5.0f, taps));
}

TEST_F(ProcHdrTest, ThePoissonPassScalesTheDiscByBothSources) {
  setKey("render", "HDR_BB_downscale_power", "1");
  setKey("render", "HDR_depth_downscale_power", "1");
  ASSERT_NO_FATAL_FAILURE(startWith(1280, 1024, [](VideoSettings& v) { v.ppDepth = 1; }));
  setupTargets();
  ProcHDR* target = hdr(ProcTextureTable::kPoissonDof);
  ASSERT_NE(target, nullptr);
  clearD3D9Calls();
  ASSERT_TRUE(
      target->renderPoissonDof(slot(ProcTextureTable::kHdr3), slot(ProcTextureTable::kHdr1)));
  EXPECT_EQ(core.shaderManager->currentPixelProgram(), &core.shaderManager->pixelProgram(10));

  // The full source is 640 x 512, the blurred one 320 x 256.
  const std::vector<FilterTap> full = drawnTaps(kDofRegister, kPoissonDofTaps);
  // The disc's offsets are in texels and are divided by the size of the source they sample. The
  // blurred source is half as wide, so the same tap moves twice as far in texture space, 1 / 320
  // against 1 / 640 per texel.
  EXPECT_FLOAT_EQ(full[0].x, -0.326212f / 640.0f);
  EXPECT_FLOAT_EQ(full[0].y, -0.40581f / 512.0f);
  EXPECT_FLOAT_EQ(full[0].z, 0.0f);
  EXPECT_FLOAT_EQ(full[6].x, 0.519456f / 640.0f);
  const std::vector<FilterTap> low = drawnTaps(kDofLowRegister, kPoissonDofTaps);
  EXPECT_FLOAT_EQ(low[0].x, -0.326212f / 320.0f);
  EXPECT_FLOAT_EQ(low[0].y, -0.40581f / 256.0f);
  // Its deviation of 0 leaves the program's Gaussian kernel unset rather
  // than divided by zero.
  for (const FilterTap& tap : drawnTaps(kDofGaussianRegister, kGaussianFilterTaps)) {
    EXPECT_EQ(tap.x, 0.0f);
    EXPECT_EQ(tap.z, 0.0f);
  }
  // The full source on the diffuse stage, the blurred one on the light map's.
  const D3D9Draw draw = d3d9Draws().back();
  EXPECT_EQ(textureName(draw.state->textures[0]), "prochdr3");
  EXPECT_EQ(textureName(draw.state->textures[1]), "prochdr1");

  // The key takes effect on the next pass, with neither a restart nor a new set-up of the targets.
  setKey("render", "HDR_debug_poisson", "yes");
  ASSERT_TRUE(
      target->renderPoissonDof(slot(ProcTextureTable::kHdr3), slot(ProcTextureTable::kHdr1)));
  EXPECT_EQ(core.shaderManager->currentPixelProgram(), &core.shaderManager->pixelProgram(11));
}

TEST_F(ProcHdrTest, TheBrightPassHandsOnTheSkysBloomValues) {
  startBloom();
  // Three different values, so that swapped components would show; the fourth component of the
  // constant is expected to be 0.
  sky->bloom[0] = 0.25f;
  sky->bloom[1] = 0.5f;
  sky->bloom[2] = 0.75f;
  clearD3D9Calls();
  ASSERT_TRUE(hdr(ProcTextureTable::kHdr5)->renderBrightPass(slot(ProcTextureTable::kHdr4)));
  EXPECT_EQ(core.shaderManager->currentPixelProgram(), &core.shaderManager->pixelProgram(8));
  const std::vector<D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(draws.size(), 1u);
  const float* tt0 = draws[0].state->pixelConstant(kTT0Register);
  EXPECT_EQ(std::vector<float>(tt0, tt0 + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.0f}));
  EXPECT_EQ(targetWork(), (Lines{"draw prochdr5 prochdr4"}));
}

TEST_F(ProcHdrTest, MissingSourcesAreReportedWithTheTargetsName) {
  ASSERT_NO_FATAL_FAILURE(startWith(1280, 1024, [](VideoSettings& v) {
    v.ppBloom = 1;
    v.ppDepth = 1;
  }));
  setupTargets();
  TextureSlot empty;
  empty.set(0, "nothing", 0, 0, 0);
  // A source that does have its texture, so that each depth of field case below lacks exactly one
  // of its two sources and the message must name the right one.
  TextureSlot& full = slot(ProcTextureTable::kHdr3);
  ProcHDR* four = hdr(ProcTextureTable::kHdr4);
  ProcHDR* dof = hdr(ProcTextureTable::kPoissonDof);
  struct Case {
    const char* message;
    // The passes are kept as functions and run in the loop, after the log and the recording have
    // been emptied. They capture this test's locals by reference and are valid only inside it.
    std::function<bool()> pass;
  } cases[] = {
      {"Can't generate [prochdr4] procedure texture: source not allocated",
       [&] { return four->renderGaussianBlur(empty, 4.0f, 0.0f, 5.0f, 5, 0); }},
      {"Can't generate [prochdr4] procedure texture: source not allocated",
       [&] { return four->renderBrightPass(empty); }},
      {"Can't generate [procpoissondof] procedure texture: full source not allocated",
       [&] { return dof->renderPoissonDof(empty, full); }},
      {"Can't generate [procpoissondof] procedure texture: blur source not allocated",
       [&] { return dof->renderPoissonDof(full, empty); }},
  };
  for (const Case& c : cases) {
    log.clear();
    clearD3D9Calls();
    EXPECT_FALSE(c.pass()) << c.message;
    EXPECT_EQ(log.count(c.message), 1) << c.message;
    EXPECT_TRUE(d3d9Draws().empty()) << c.message;
  }
  // A target without its texture refuses quietly.
  four->releaseTexture();
  log.clear();
  // The source is good here, so the refusal comes from the target alone; unlike a missing source
  // it is not logged.
  EXPECT_FALSE(four->renderGaussianBlur(full, 4.0f, 0.0f, 5.0f, 5, 0));
  EXPECT_FALSE(four->renderBrightPass(full));
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(ProcHdrTest, TheCastersOfEverySoftShadowGroupDrawIntoTheShadowTarget) {
  ASSERT_NO_FATAL_FAILURE(startWith(1280, 1024, [](VideoSettings& v) { v.shadows = 1; }));
  setupTargets();
  ProcHDR* shadow = hdr(ProcTextureTable::kShadow1);
  ASSERT_NE(shadow, nullptr);
  ASSERT_NE(shadow->texture, nullptr);
  Lines drawn;
  NotingCaster a("a", &drawn, softDevice()), b("b", &drawn, softDevice()),
      c("c", &drawn, softDevice());
  // The empty group in the middle must be passed over without ending the walk; the casters draw
  // group by group, in their order within each.
  scene.shadowGroups = {{&a, &b}, {}, {&c}};
  clearD3D9Calls();
  EXPECT_TRUE(shadow->renderShadowCasters());
  EXPECT_EQ(drawn, (Lines{"a into a target", "b into a target", "c into a target"}));
  // Cleared to its own colour, 0, in colour only.
  const std::vector<D3D9Call> clears = d3d9Calls("Clear");
  ASSERT_EQ(clears.size(), 1u);
  // Direct3D's Clear fails when asked for depth without a depth buffer bound, and the shadow
  // targets have none.
  EXPECT_EQ(clears[0].args[1], double(D3DCLEAR_TARGET));
  EXPECT_EQ(clears[0].args[2], 0.0);

  shadow->releaseTexture();
  drawn.clear();
  EXPECT_FALSE(shadow->renderShadowCasters());
  EXPECT_TRUE(drawn.empty());
}

TEST_F(ProcHdrTest, TheTopDownAreaMapsItsCornersToTheClipEdges) {
  ASSERT_NO_FATAL_FAILURE(startWith(1280, 1024));
  addObject("barrel");
  ProcHDR rain("procrain_test");
  rain.setSize(64, 64);
  // The area is centred on x = 10, z = 20 and measures 100 along x and 50 along z. The centre and
  // the last value, 3, reach each object's shadow pass, as the traced line shows.
  rain.shadowArea = ProcRenderTarget::ShadowArea{10.0f, 20.0f, 100.0f, 50.0f, 3.0f};
  trace.lines.clear();
  ASSERT_TRUE(rain.renderShadow());
  // allocate() was never called: renderShadow makes the missing texture itself, as a dynamic one
  // with a format of its own choice.
  ASSERT_NE(rain.texture, nullptr);
  EXPECT_EQ(rain.format, uint32_t(D3DFMT_A8R8G8B8));
  EXPECT_TRUE(rain.dynamic);
  // Every registered object drew its shadow pass with the area's values.
  EXPECT_TRUE(traced("shadow barrel 10 20 3"));
  EXPECT_FALSE(g_renderLists->locked());

  const D3DMATRIX& p = core.stateCache->transform(D3DTS_PROJECTION);
  const auto clip = [&](float x, float y, float z) {
    std::vector<float> out(4);
    for (int col = 0; col < 4; ++col) {
      // Direct3D multiplies row vectors from the left, so the translation is in row 3. Using the
      // projection alone on world positions shows that it holds the whole mapping.
      out[col] = x * p.m[0][col] + y * p.m[1][col] + z * p.m[2][col] + p.m[3][col];
    }
    return out;
  };
  const std::vector<float> far = clip(10.0f + 50.0f, 0.0f, 20.0f + 25.0f);
  // The corner at x = 60, z = 45 gives (60 - 10) / 50 = 1 and -(45 - 20) / 25 = -1; y is flipped,
  // so growing z runs down the target.
  EXPECT_FLOAT_EQ(far[0], 1.0f);
  EXPECT_FLOAT_EQ(far[1], -1.0f);
  const std::vector<float> near = clip(10.0f - 50.0f, 0.0f, 20.0f - 25.0f);
  EXPECT_FLOAT_EQ(near[0], -1.0f);
  EXPECT_FLOAT_EQ(near[1], 1.0f);
  const std::vector<float> high = clip(10.0f, 100.0f, 20.0f);
  // At height 100 the depth is 0.5 - 0.05 = 0.45, so higher points count as nearer. The w of 1
  // makes the projection parallel: height never shifts a point sideways.
  EXPECT_FLOAT_EQ(high[2], 0.5f - 0.0005f * 100.0f);
  EXPECT_FLOAT_EQ(high[3], 1.0f);

  // Inside a frame the lists stay locked after the pass.
  g_renderLists->lock();
  // The pass has to leave the lists as it found them; unlocking them on the way out would open
  // them in the middle of a frame.
  ASSERT_TRUE(rain.renderShadow());
  EXPECT_TRUE(g_renderLists->locked());
  g_renderLists->unlock();

  // An area without size cannot be projected.
  rain.shadowArea.width = 0.0f;
  log.clear();
  EXPECT_FALSE(rain.renderShadow());
  EXPECT_TRUE(log.contains("Can't render [procrain_test] top-down area"));
}

}  // namespace
