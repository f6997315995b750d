// The OpenGL device's Present: the front image of a back buffer without
// alpha is opaque at every pixel, whatever the number of pixels, and one
// with alpha keeps what was cleared into it. The front image stays the
// frame presented whatever is written into the back buffer after, is read
// back only when asked for (once per Present) and, for the capture, only on
// the frames it keeps.
#include <functional>
#include <string>
#include <vector>

#include "platform/capture/capture.h"
#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"
#include "tests/support/test_support.h"

using namespace platform;

TEST_F(D3D9GlTest, PresentMakesEveryPixelOfABackBufferWithoutAlphaOpaque) {
  struct Case {
    uint32_t width, height;
    D3DFORMAT format;
    uint32_t shown;
  } cases[] = {
      {7, 1, D3DFMT_X8R8G8B8, 0xFF336699u},   // fewer pixels than a block
      {5, 3, D3DFMT_X8R8G8B8, 0xFF336699u},   // a block and a part
      {16, 2, D3DFMT_X8R8G8B8, 0xFF336699u},  // whole blocks
      {5, 3, D3DFMT_A8R8G8B8, 0x40336699u},
  };
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS p = windowed(c.width, c.height);
    p.BackBufferFormat = c.format;
    IDirect3DDevice9* other = nullptr;
    ASSERT_EQ(gl->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                               &other),
              D3D_OK);
    EXPECT_EQ(other->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40336699u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(other->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    auto* d = static_cast<gl::Device9*>(other);
    ASSERT_EQ(d->frontImage().size(), size_t(c.width) * c.height);
    for (size_t i = 0; i < d->frontImage().size(); ++i) {
      EXPECT_EQ(d->frontImage()[i], c.shown) << c.width << " x " << c.height << ", pixel " << i;
    }
    EXPECT_EQ(other->Release(), 0u);
  }
}

namespace {

// The front image kept on the GPU and read back when asked for, with both
// swap effects the device handles (the back buffer keeps its pixels after
// a Present with either).
class D3D9GlFrontTest : public D3D9GlTest, public ::testing::WithParamInterface<D3DSWAPEFFECT> {
 protected:
  static constexpr uint32_t kFrame = 0xFF102030u;
  static constexpr uint32_t kMark = 0xFF0000FFu;   // over the frame's top left
  static constexpr uint32_t kWrite = 0xFFFF8000u;  // what is written after the Present
  using Image = std::function<uint32_t(uint32_t, uint32_t)>;

  void SetUp() override {
    D3D9GlTest::SetUp();
    if (GetParam() == D3DSWAPEFFECT_COPY) return;
    ASSERT_EQ(resetDevice(GetParam()), D3D_OK);
  }

  gl::Device9* gld() const { return static_cast<gl::Device9*>(device); }

  // Clears the back buffer to `colour` with kMark over its top left 8 x 4
  // pixels, and presents it.
  void presentFrame(uint32_t colour = kFrame) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
    const D3DRECT mark{0, 0, 8, 4};
    ASSERT_EQ(device->Clear(1, &mark, D3DCLEAR_TARGET, kMark, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }
  static Image frame(uint32_t colour = kFrame) {
    return [colour](uint32_t x, uint32_t y) { return x < 8 && y < 4 ? kMark : colour; };
  }

  // Every pixel of the front image against `expected`; the first that
  // differs is named.
  ::testing::AssertionResult frontIs(const Image& expected) const {
    const std::vector<uint32_t>& front = gld()->frontImage();
    if (front.size() != size_t(kWidth) * kHeight) {
      return ::testing::AssertionFailure() << "front image of " << front.size() << " pixels";
    }
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const uint32_t got = front[size_t(y) * kWidth + x], want = expected(x, y);
        if (got != want) {
          return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": " << std::hex
                                               << got << ", expected " << want;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  // A 4 x 4 render target filled with kWrite.
  IDirect3DSurface9* writtenTarget() {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                    D3DPOOL_DEFAULT, &t, nullptr),
              D3D_OK);
    owned.push_back(t);
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
    owned.push_back(s);
    EXPECT_EQ(device->ColorFill(s, nullptr, kWrite), D3D_OK);
    return s;
  }
  IDirect3DSurface9* backBuffer() {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s), D3D_OK);
    owned.push_back(s);
    return s;
  }
};

TEST_P(D3D9GlFrontTest, AReadAfterLaterWritesGivesThePresentedFrame) {
  const RECT r{4, 4, 8, 8};
  const D3DRECT dr{4, 4, 8, 8};
  const struct {
    const char* name;
    bool whole;  // over the whole back buffer, or over r
    std::function<void()> write;
  } writes[] = {
      {"a clear of the whole buffer", true,
       [&] {
         EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kWrite, 1, 0),
                   D3D_OK);
       }},
      {"a clear of a rectangle", false,
       [&] { EXPECT_EQ(device->Clear(1, &dr, D3DCLEAR_TARGET, kWrite, 1.0f, 0), D3D_OK); }},
      {"a draw", false,
       [&] {
         EXPECT_EQ(device->BeginScene(), D3D_OK);
         drawRect(4, 4, 8, 8, 0.5f, kWrite);
         EXPECT_EQ(device->EndScene(), D3D_OK);
       }},
      {"a fill of the whole buffer", true,
       [&] { EXPECT_EQ(device->ColorFill(backBuffer(), nullptr, kWrite), D3D_OK); }},
      {"a fill of a rectangle", false,
       [&] { EXPECT_EQ(device->ColorFill(backBuffer(), &r, kWrite), D3D_OK); }},
      {"a copy over the whole buffer", true,
       [&] {
         EXPECT_EQ(device->StretchRect(writtenTarget(), nullptr, backBuffer(), nullptr,
                                       D3DTEXF_NONE),
                   D3D_OK);
       }},
      {"a copy into a rectangle", false,
       [&] {
         EXPECT_EQ(device->StretchRect(writtenTarget(), nullptr, backBuffer(), &r, D3DTEXF_NONE),
                   D3D_OK);
       }},
      {"an update from system memory", false,
       [&] {
         const POINT at{4, 4};
         IDirect3DSurface9* memory = plainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                  std::vector<uint32_t>(16, kWrite));
         EXPECT_EQ(device->UpdateSurface(memory, nullptr, backBuffer(), &at), D3D_OK);
       }},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.name);
    presentFrame();
    const int reads = gld()->frontReadBacks();
    w.write();
    EXPECT_TRUE(frontIs(frame())) << "before the next Present";
    // The back buffer kept what the write left, which the next Present shows.
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const bool whole = w.whole;
    EXPECT_TRUE(frontIs([whole](uint32_t x, uint32_t y) {
      if (whole || (x >= 4 && x < 8 && y >= 4 && y < 8)) return kWrite;
      return frame()(x, y);
    })) << "after the next Present";
    EXPECT_EQ(reads + 2, gld()->frontReadBacks());
  }
}

TEST_P(D3D9GlFrontTest, TwoPresentsThenOneReadGiveTheSecondFrame) {
  presentFrame(0xFF204060u);
  presentFrame(0xFF60A0E0u);
  EXPECT_TRUE(frontIs(frame(0xFF60A0E0u)));
  EXPECT_EQ(1, gld()->frontReadBacks());
}

TEST_P(D3D9GlFrontTest, NothingIsReadBackUntilTheFrontImageIsAskedFor) {
  for (uint32_t i = 0; i < 4; ++i) {
    presentFrame(0xFF000000u | (i * 0x20u));
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kWrite, 1.0f, 0), D3D_OK);
  }
  EXPECT_EQ(0, gld()->frontReadBacks());
  EXPECT_TRUE(frontIs(frame(0xFF000060u)));
  // Asked again with no Present between, the image in memory serves.
  EXPECT_TRUE(frontIs(frame(0xFF000060u)));
  EXPECT_EQ(1, gld()->frontReadBacks());
}

TEST_P(D3D9GlFrontTest, AResetStartsABlackFrontImageOfTheNewSize) {
  presentFrame();
  buffer->Release();
  buffer = nullptr;
  D3DPRESENT_PARAMETERS p = windowed(8, 4);
  p.SwapEffect = GetParam();
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  EXPECT_EQ(8u, gld()->frontWidth());
  EXPECT_EQ(std::vector<uint32_t>(32, 0u), gld()->frontImage());
  EXPECT_EQ(0, gld()->frontReadBacks());
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kWrite, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kFrame, 1.0f, 0), D3D_OK);
  EXPECT_EQ(std::vector<uint32_t>(32, kWrite), gld()->frontImage());
}

TEST_P(D3D9GlFrontTest, TheCaptureReadsBackOnlyTheFramesItKeeps) {
  struct Restore {
    ~Restore() { capture::test::configure("", 0); }
  } restore;
  TempDir dir;
  capture::test::configure(dir.host(), 2);
  const uint32_t colours[5] = {0xFF200000u, 0xFF400000u, 0xFF600000u, 0xFF800000u, 0xFFA00000u};
  for (uint32_t c : colours) presentFrame(c);
  EXPECT_EQ(3, gld()->frontReadBacks());
  const std::vector<std::string> files = {dir.host() + "/frame_000000.png",
                                          dir.host() + "/frame_000002.png",
                                          dir.host() + "/frame_000004.png"};
  ASSERT_EQ(files, capture::writtenFiles());
  for (size_t i = 0; i < files.size(); ++i) {
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = frame(colours[i * 2])(x, y);
    }
    const std::vector<uint8_t> png =
        capture::encodePng(reinterpret_cast<const uint8_t*>(pixels.data()), kWidth, kHeight,
                           kWidth * 4);
    EXPECT_EQ(std::string(png.begin(), png.end()), readHostFile(files[i])) << files[i];
  }
}

INSTANTIATE_TEST_SUITE_P(SwapEffects, D3D9GlFrontTest,
                         ::testing::Values(D3DSWAPEFFECT_COPY, D3DSWAPEFFECT_DISCARD),
                         [](const ::testing::TestParamInfo<D3DSWAPEFFECT>& info) {
                           return std::string(info.param == D3DSWAPEFFECT_COPY ? "Copy"
                                                                               : "Discard");
                         });

}  // namespace
