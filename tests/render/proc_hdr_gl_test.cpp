// The full-screen passes of the HDR targets drawn by the sample's own
// programs on the OpenGL device: the blur's weights on an impulse, the
// bright pass's threshold, the depth of field's focus plane and far plane,
// and bloom's light past a bright edge. The expected pixels are worked out
// from the kernels' definitions and the programs' arithmetic.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/proc_hdr.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "tests/render/sample_shaders_gl_fixture.h"

namespace {

// The sample's blur reads the five taps of GaussianFilterSmall.
constexpr int kSampleBlurTaps = 5;

class ProcHdrGlTest : public SampleShadersGlTest {
 protected:
  static int red(uint32_t argb) { return channel(argb, 16); }

  // The normalised weight of the tap `steps` away from the centre of a
  // kernel of `taps` with this deviation: 2 g(0) at the centre and 2 g(k)
  // at +-k for odd k below `taps`, zero at every other step.
  static double tapWeight(int taps, double deviation, int steps) {
    const auto g = [&](int k) { return std::exp(-double(k * k) / (2.0 * deviation * deviation)); };
    double sum = g(0);
    for (int k = 1; k < taps; k += 2) sum += 2.0 * g(k);
    const int k = std::abs(steps);
    if (k != 0 && (k % 2 == 0 || k >= taps)) return 0.0;
    return g(k) / sum;
  }
};

TEST_F(ProcHdrGlTest, TheBlurSpreadsAnImpulseOverOddStepsWithTheGaussianWeights) {
  ASSERT_NO_FATAL_FAILURE(startGl([](VideoSettings& v) {
    v.ppDepth = 1;
    v.ppBloom = 0;
  }));
  ASSERT_EQ(width, hdr(ProcTextureTable::kHdr2)->width);
  const size_t w = size_t(width);
  const int cx = 100;
  const int cy = 60;
  ASSERT_NO_FATAL_FAILURE(paintBackBuffer(0xFF000000u, {{cx, cy, cx + 1, cy + 1, 0xFFFFFFFFu}}));
  ASSERT_TRUE(hdr(ProcTextureTable::kHdr3)->downsampleBackBuffer());
  // Along x, one texel a step, deviation 5.
  ASSERT_TRUE(hdr(ProcTextureTable::kHdr2)
                  ->renderGaussianBlur(slot(ProcTextureTable::kHdr3), 1.0f, 0.0f, 5.0f, 5, 0));
  const std::vector<uint32_t> across = targetPixels(ProcTextureTable::kHdr2);
  ASSERT_EQ(w * size_t(height), across.size());
  for (int y = cy - 2; y <= cy + 2; ++y) {
    for (int x = cx - 16; x <= cx + 16; ++x) {
      const double expected = y == cy ? 255.0 * tapWeight(kSampleBlurTaps, 5.0, x - cx) : 0.0;
      const uint32_t p = across[size_t(y) * w + size_t(x)];
      EXPECT_NEAR(expected, red(p), 1.0) << x << ", " << y;
      EXPECT_EQ(red(p), channel(p, 8)) << x << ", " << y;
      EXPECT_EQ(red(p), channel(p, 0)) << x << ", " << y;
      // The alpha is blurred too: 255 everywhere stays 255.
      EXPECT_NEAR(255, channel(p, 24), 1) << x << ", " << y;
    }
  }

  // Then along y: the impulse becomes the product of the two kernels.
  ASSERT_TRUE(hdr(ProcTextureTable::kHdr1)
                  ->renderGaussianBlur(slot(ProcTextureTable::kHdr2), 0.0f, 1.0f, 5.0f, 5, 0));
  const std::vector<uint32_t> both = targetPixels(ProcTextureTable::kHdr1);
  ASSERT_EQ(w * size_t(height), both.size());
  for (int y = cy - 13; y <= cy + 13; ++y) {
    for (int x = cx - 13; x <= cx + 13; ++x) {
      // The first pass stored its values in 8 bits.
      const double first = std::round(255.0 * tapWeight(kSampleBlurTaps, 5.0, x - cx));
      const double expected = first * tapWeight(kSampleBlurTaps, 5.0, y - cy);
      EXPECT_NEAR(expected, red(both[size_t(y) * w + size_t(x)]), 1.0) << x << ", " << y;
    }
  }
}

TEST_F(ProcHdrGlTest, TheBrightPassKeepsOnlyTheLightAboveTheSkysThreshold) {
  setKey("render", "HDR_bloom_downsample_power", "0");
  ASSERT_NO_FATAL_FAILURE(startGl([](VideoSettings& v) {
    v.ppDepth = 0;
    v.ppBloom = 1;
  }));
  ASSERT_EQ(width, hdr(ProcTextureTable::kHdr5)->width);
  const size_t w = size_t(width);
  // Threshold 0.5, scale 2, saturation 0.5.
  sky->bloom[0] = 0.5f;
  sky->bloom[1] = 2.0f;
  sky->bloom[2] = 0.5f;
  const uint32_t columns[] = {0xFF333333u, 0xFF666666u, 0xFF808080u, 0xFFB3B3B3u,
                              0xFFFFFFFFu, 0xFFFF9933u, 0xFF20E040u, 0xFF000000u};
  std::vector<Paint> paints;
  for (int i = 0; i < 8; ++i) paints.push_back({i * 8, 0, i * 8 + 8, 64, columns[i]});
  ASSERT_NO_FATAL_FAILURE(paintBackBuffer(0xFF000000u, paints));
  ASSERT_TRUE(hdr(ProcTextureTable::kHdr3)->downsampleBackBuffer());
  ASSERT_TRUE(hdr(ProcTextureTable::kHdr5)->renderBrightPass(slot(ProcTextureTable::kHdr3)));
  const std::vector<uint32_t> bright = targetPixels(ProcTextureTable::kHdr5);
  ASSERT_EQ(w * size_t(height), bright.size());
  for (int i = 0; i < 8; ++i) {
    // e = max(c - 0.5, 0); L = its luminance; out = (L + 0.5 (e - L)) * 2.
    double e[3];
    for (int k = 0; k < 3; ++k) {
      e[k] = std::max(channel(columns[i], 16 - 8 * k) / 255.0 - 0.5, 0.0);
    }
    const double luminance = 0.299 * e[0] + 0.587 * e[1] + 0.114 * e[2];
    const uint32_t p = bright[size_t(32) * w + size_t(i * 8 + 4)];
    for (int k = 0; k < 3; ++k) {
      const double expected = std::min(1.0, (luminance + 0.5 * (e[k] - luminance)) * 2.0);
      EXPECT_NEAR(255.0 * expected, channel(p, 16 - 8 * k), 1.5) << i << " channel " << k;
    }
  }
  // Grey at or below the threshold gives black.
  for (int i : {0, 1, 7}) EXPECT_EQ(0u, bright[size_t(10) * w + size_t(i * 8 + 2)] & 0xFFFFFFu);
}

TEST_F(ProcHdrGlTest, DepthOfFieldKeepsTheFocusPlaneSharpAndBlursInFrontAndBehind) {
  ASSERT_NO_FATAL_FAILURE(startGl([](VideoSettings& v) {
    v.ppDepth = 1;
    v.ppBloom = 0;
  }));
  const size_t w = size_t(width);
  const int third = width / 3;
  // The depth pass leaves 0.5 + 0.5 * the signed blur in the alpha: about
  // 0.5 (in focus) on the left third, 1 (fully blurred behind the focus) in
  // the middle and 0 (fully blurred in front of it) on the right. Each
  // third shows a patch of 4-pixel squares.
  const uint32_t alphas[3] = {0x80000000u, 0xFF000000u, 0x00000000u};
  const int top = 64;
  const int side = 64;
  std::vector<Paint> paints;
  for (int part = 0; part < 3; ++part) {
    paints.push_back({part * third, 0, part == 2 ? width : (part + 1) * third, height, alphas[part]});
  }
  for (int part = 0; part < 3; ++part) {
    const int left = part * third + 64;
    for (int y = 0; y < side; y += 4) {
      for (int x = (y / 4) % 2 * 4; x < side; x += 8) {
        paints.push_back({left + x, top + y, left + x + 4, top + y + 4, alphas[part] | 0xFFFFFFu});
      }
    }
  }
  ASSERT_NO_FATAL_FAILURE(paintBackBuffer(0xFF000000u, paints));
  const std::vector<uint32_t> scene = backBufferPixels();
  ASSERT_EQ(w * size_t(height), scene.size());
  ASSERT_TRUE(core.renderHdrEffects());
  const std::vector<uint32_t> result = targetPixels(ProcTextureTable::kPoissonDof);
  ASSERT_EQ(w * size_t(height), result.size());

  // The focus plane is the scene itself (its alpha 128 / 255 leaves a blur
  // of 1 / 255).
  for (int y = top - 8; y < top + side + 8; ++y) {
    for (int x = 56; x < 64 + side + 8; ++x) {
      const uint32_t p = result[size_t(y) * w + size_t(x)];
      const uint32_t s = scene[size_t(y) * w + size_t(x)];
      for (int shift : {0, 8, 16}) {
        EXPECT_NEAR(channel(s, shift), channel(p, shift), 2) << x << ", " << y;
      }
    }
  }
  // Behind and in front of it the patch keeps its mean and loses most of
  // its local contrast.
  for (int part : {1, 2}) {
    int low = 255;
    int high = 0;
    double sum = 0.0;
    int count = 0;
    for (int y = top + 16; y < top + side - 16; ++y) {
      for (int x = part * third + 64 + 16; x < part * third + 64 + side - 16; ++x) {
        const int v = red(result[size_t(y) * w + size_t(x)]);
        low = std::min(low, v);
        high = std::max(high, v);
        sum += v;
        ++count;
      }
    }
    EXPECT_LT(high - low, 255 / 3) << part << ": " << low << " .. " << high;
    EXPECT_NEAR(127.5, sum / count, 20.0) << part;
  }

  // The debug program shows the blur itself.
  setKey("render", "HDR_debug_poisson", "yes");
  ASSERT_NO_FATAL_FAILURE(paintBackBuffer(0xFF000000u, paints));
  ASSERT_TRUE(core.renderHdrEffects());
  const std::vector<uint32_t> amount = targetPixels(ProcTextureTable::kPoissonDof);
  ASSERT_EQ(w * size_t(height), amount.size());
  const size_t row = size_t(300) * w;
  EXPECT_EQ(0xFF010101u, amount[row + 20]);
  EXPECT_EQ(0xFFFFFFFFu, amount[row + size_t(third + 20)]);
  EXPECT_EQ(0xFFFFFFFFu, amount[row + size_t(2 * third + 20)]);
}

TEST_F(ProcHdrGlTest, BloomLightsTheDarkSidePastABrightEdgeFallingOffWithDistance) {
  ASSERT_NO_FATAL_FAILURE(startGl([](VideoSettings& v) {
    v.ppDepth = 0;
    v.ppBloom = 1;
  }));
  sky->bloom[0] = 0.5f;
  sky->bloom[1] = 1.0f;
  sky->bloom[2] = 1.0f;
  // Black on the left, white from the middle on.
  const int half = width / 2;
  ASSERT_NO_FATAL_FAILURE(paintBackBuffer(0xFF000000u, {{half, 0, width, height, 0xFFFFFFFFu}}));
  ASSERT_TRUE(core.renderHdrEffects());
  DXTextureHandler* shown = handler(ProcTextureTable::kHdr5);
  ASSERT_NE(nullptr, shown);
  // Down-sampled once: the edge lies at a quarter of the target's width.
  ASSERT_EQ(half, shown->width);
  const size_t w = size_t(shown->width);
  const int edge = shown->width / 2;
  const std::vector<uint32_t> bloom = targetPixels(ProcTextureTable::kHdr5);
  ASSERT_EQ(w * size_t(shown->height), bloom.size());
  const size_t row = size_t(shown->height / 2) * w;
  // Light past the edge on the dark side, less with every texel away. The
  // five-tap kernel of deviation 5 weighs 0.216 at the centre, 0.212 at
  // +-1 step and 0.180 at +-3. The first blur (steps of 2 texels here)
  // leaves 0.82 of white 3 texels into the bright side and all of it 11
  // in, 0.32 and 0.5 over the threshold; the second one (steps of 4)
  // reaches both from the dark texel next to the edge: 0.212 x 0.32 +
  // 0.180 x 0.5 of white, 40.
  EXPECT_NEAR(40, red(bloom[row + size_t(edge - 1)]), 4);
  for (int x = edge - 1; x > edge - 40; --x) {
    EXPECT_GE(red(bloom[row + size_t(x)]), red(bloom[row + size_t(x - 1)])) << x;
  }
  EXPECT_LT(red(bloom[row + size_t(edge - 40)]), red(bloom[row + size_t(edge - 1)]) / 2);
  EXPECT_EQ(0, red(bloom[row + 10]));
  // The bright side blooms at its brightest.
  EXPECT_GT(red(bloom[row + size_t(edge + 40)]), red(bloom[row + size_t(edge - 1)]));
}

}  // namespace

// The scene is drawn with the colour-write mask at red, green and blue, and
// the soft-shadow atlas is an 8-bit alpha target: a pass into it after the
// frame's scene (the atlas's blur, its casters on the next frame) still
// writes its alpha, and the frame gets its mask back afterwards.
TEST_F(ProcHdrGlTest, APassIntoTheShadowAtlasWritesItsAlphaWhateverTheFramesColourMask) {
  ASSERT_NO_FATAL_FAILURE(startGl([](VideoSettings& v) {
    v.ppDepth = 1;
    v.ppBloom = 0;
    v.details = 2;
    v.shadows = 2;
  }));
  ProcHDR* atlas = hdr(ProcTextureTable::kShadow1);
  ASSERT_NE(nullptr, atlas);
  ASSERT_EQ(platform::D3DFMT_A8, atlas->format);
  ASSERT_NO_FATAL_FAILURE(paintBackBuffer(0xFFFFFFFFu, {}));
  ASSERT_TRUE(hdr(ProcTextureTable::kHdr3)->downsampleBackBuffer());

  for (uint32_t frameMask : {7u, 15u}) {
    core.stateCache->setRenderState(platform::D3DRS_COLORWRITEENABLE, frameMask);
    core.stateCache->flush();
    ASSERT_TRUE(atlas->renderGaussianBlur(slot(ProcTextureTable::kHdr3), 1.0f, 0.0f, 5.0f, 5, 0));
    EXPECT_EQ(frameMask, core.stateCache->renderState(platform::D3DRS_COLORWRITEENABLE));

    platform::IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(platform::D3D_OK,
              static_cast<platform::IDirect3DTexture9*>(atlas->texture)->GetSurfaceLevel(0, &level));
    platform::IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(platform::D3D_OK,
              device->CreateOffscreenPlainSurface(uint32_t(atlas->width), uint32_t(atlas->height),
                                                  platform::D3DFMT_A8, platform::D3DPOOL_SYSTEMMEM,
                                                  &copy, nullptr));
    ASSERT_EQ(platform::D3D_OK, device->GetRenderTargetData(level, copy));
    platform::D3DLOCKED_RECT locked;
    ASSERT_EQ(platform::D3D_OK, copy->LockRect(&locked, nullptr, 0));
    // The back buffer's copy is opaque white: its blur is 255 everywhere
    // (the atlas is cleared to 0 before the pass).
    const auto* bytes = static_cast<const uint8_t*>(locked.pBits);
    int written = 0;
    for (int y = 0; y < atlas->height; y += 7) {
      for (int x = 0; x < atlas->width; x += 7) {
        written += bytes[size_t(y) * size_t(locked.Pitch) + size_t(x)] == 255 ? 1 : 0;
      }
    }
    const int probes = ((atlas->height + 6) / 7) * ((atlas->width + 6) / 7);
    EXPECT_EQ(probes, written) << "mask " << frameMask;
    copy->UnlockRect();
    copy->Release();
    level->Release();
  }
}
