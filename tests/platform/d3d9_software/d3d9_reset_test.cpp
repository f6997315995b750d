// The software device's reset (refused while default-pool resources or the
// swap chain's surfaces are held, waiting while the display is taken), its
// scissor rectangle on clears, and UpdateSurface and ColorFill with their
// pool, format and rectangle rules.
#include <cstring>
#include <functional>
#include <vector>

#include "tests/platform/d3d9/d3d9_fixture.h"

using namespace platform;

namespace {

constexpr uint32_t kFillRed = 0xFFFF0000u;
constexpr uint32_t kFillBlue = 0xFF0000FFu;

class D3D9ResetTest : public D3D9HoldingTest {
 protected:
  void SetUp() override {
    D3D9Test::SetUp();
    device = createDevice(windowed(16, 8));
    ASSERT_NE(nullptr, device);
  }
  // Level 0 of a new texture.
  IDirect3DSurface9* level(uint32_t w, uint32_t h, uint32_t usage, D3DFORMAT format,
                           D3DPOOL pool) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(D3D_OK, device->CreateTexture(w, h, 1, usage, format, pool, &t, nullptr));
    hold(t);
    IDirect3DSurface9* s = nullptr;
    if (t) {
      EXPECT_EQ(D3D_OK, t->GetSurfaceLevel(0, &s));
    }
    return hold(s);
  }
  // Writes `texels` (rows from the top) into a 32-bit surface.
  void fill(IDirect3DSurface9* s, uint32_t width, const std::vector<uint32_t>& texels) {
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, s->LockRect(&locked, nullptr, 0));
    for (size_t i = 0; i < texels.size(); ++i) {
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                  (i / width) * locked.Pitch)[i % width] = texels[i];
    }
    ASSERT_EQ(D3D_OK, s->UnlockRect());
  }
};

TEST_F(D3D9ResetTest, ResetMakesTheSwapChainAgainWithEveryStateAtItsDefault) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                          nullptr));
  hold(texture);
  device->SetTexture(0, texture);
  device->SetRenderState(D3DRS_LIGHTING, 0);
  const RECT small{1, 1, 3, 3};
  device->SetScissorRect(&small);
  D3DPRESENT_PARAMETERS p = windowed(32, 24);
  // Managed resources stay through a reset, bound or not.
  ASSERT_EQ(D3D_OK, device->Reset(&p));
  EXPECT_EQ(D3D_OK, device->TestCooperativeLevel());
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
  D3DSURFACE_DESC desc;
  back->GetDesc(&desc);
  back->Release();
  EXPECT_EQ(32u, desc.Width);
  EXPECT_EQ(24u, desc.Height);
  D3DVIEWPORT9 viewport;
  device->GetViewport(&viewport);
  EXPECT_EQ(32u, viewport.Width);
  EXPECT_EQ(24u, viewport.Height);
  RECT scissor;
  device->GetScissorRect(&scissor);
  EXPECT_EQ(32, scissor.right);
  EXPECT_EQ(24, scissor.bottom);
  EXPECT_EQ(1u, soft(device)->state().renderState(D3DRS_LIGHTING));
  EXPECT_EQ(nullptr, soft(device)->boundTexture(0));
  EXPECT_EQ(24u, soft(device)->depthBuffer().height);
}

TEST_F(D3D9ResetTest, ResetMakesOrDropsTheAutomaticDepthSurface) {
  D3DPRESENT_PARAMETERS p = windowed(16, 8);
  p.EnableAutoDepthStencil = 0;
  ASSERT_EQ(D3D_OK, device->Reset(&p));
  IDirect3DSurface9* depth = nullptr;
  EXPECT_EQ(D3DERR_NOTFOUND, device->GetDepthStencilSurface(&depth));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
  p.EnableAutoDepthStencil = 1;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  ASSERT_EQ(D3D_OK, device->Reset(&p));
  ASSERT_EQ(D3D_OK, device->GetDepthStencilSurface(&depth));
  D3DSURFACE_DESC desc;
  depth->GetDesc(&desc);
  depth->Release();
  EXPECT_EQ(D3DFMT_D24S8, desc.Format);
  EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.5f, 3));
  EXPECT_EQ(0.5f, soft(device)->depthBuffer().depth[0]);
}

TEST_F(D3D9ResetTest, ResetIsRefusedWhileTheProgramHoldsDefaultPoolResources) {
  using Maker = std::function<IDirect3DUnknown*()>;
  const struct {
    const char* what;
    Maker make;
  } cases[] = {
      {"vertex buffer",
       [&]() -> IDirect3DUnknown* {
         IDirect3DVertexBuffer9* b = nullptr;
         device->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &b, nullptr);
         return b;
       }},
      {"index buffer",
       [&]() -> IDirect3DUnknown* {
         IDirect3DIndexBuffer9* b = nullptr;
         device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &b, nullptr);
         return b;
       }},
      {"render target",
       [&]() -> IDirect3DUnknown* {
         IDirect3DTexture9* t = nullptr;
         device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                               &t, nullptr);
         return t;
       }},
      {"cube",
       [&]() -> IDirect3DUnknown* {
         IDirect3DCubeTexture9* t = nullptr;
         device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr);
         return t;
       }},
      {"depth surface",
       [&]() -> IDirect3DUnknown* {
         IDirect3DSurface9* s = nullptr;
         device->CreateDepthStencilSurface(4, 4, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, false, &s,
                                           nullptr);
         return s;
       }},
      {"plain surface",
       [&]() -> IDirect3DUnknown* {
         IDirect3DSurface9* s = nullptr;
         device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &s, nullptr);
         return s;
       }},
      {"back buffer",
       [&]() -> IDirect3DUnknown* {
         IDirect3DSurface9* s = nullptr;
         device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s);
         return s;
       }},
      {"automatic depth",
       [&]() -> IDirect3DUnknown* {
         IDirect3DSurface9* s = nullptr;
         device->GetDepthStencilSurface(&s);
         return s;
       }},
  };
  for (const auto& c : cases) {
    IDirect3DUnknown* held = c.make();
    ASSERT_NE(nullptr, held) << c.what;
    D3DPRESENT_PARAMETERS p = windowed(16, 8);
    EXPECT_EQ(D3DERR_INVALIDCALL, device->Reset(&p)) << c.what;
    EXPECT_EQ(D3DERR_DEVICENOTRESET, device->TestCooperativeLevel()) << c.what;
    held->Release();
    EXPECT_EQ(D3D_OK, device->Reset(&p)) << c.what;
    EXPECT_EQ(D3D_OK, device->TestCooperativeLevel()) << c.what;
  }
  // System-memory and managed resources do not stand in the way.
  plain(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
  level(4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  D3DPRESENT_PARAMETERS p = windowed(16, 8);
  EXPECT_EQ(D3D_OK, device->Reset(&p));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->Reset(nullptr));
}

TEST_F(D3D9ResetTest, ALostDeviceIsResetOnceTheDisplayIsFree) {
  test::loseD3D9Devices(-1);
  D3DPRESENT_PARAMETERS p = windowed(16, 8);
  EXPECT_EQ(D3DERR_DEVICELOST, device->TestCooperativeLevel());
  EXPECT_EQ(D3DERR_DEVICELOST, device->Reset(&p));
  test::restoreD3D9Display();
  EXPECT_EQ(D3DERR_DEVICENOTRESET, device->TestCooperativeLevel());
  // Parameters the platform refuses leave it waiting.
  D3DPRESENT_PARAMETERS bad = p;
  bad.SwapEffect = D3DSWAPEFFECT(0);
  EXPECT_EQ(D3DERR_INVALIDCALL, device->Reset(&bad));
  EXPECT_EQ(D3DERR_DEVICENOTRESET, device->TestCooperativeLevel());
  EXPECT_EQ(D3D_OK, device->Reset(&p));
  EXPECT_EQ(D3D_OK, device->TestCooperativeLevel());
}

TEST_F(D3D9ResetTest, ScissorTestKeepsClearsInsideTheRectangle) {
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetScissorRect(nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->GetScissorRect(nullptr));
  RECT whole;
  ASSERT_EQ(D3D_OK, device->GetScissorRect(&whole));
  EXPECT_EQ(16, whole.right);
  EXPECT_EQ(8, whole.bottom);
  const RECT r{2, 1, 6, 4};
  ASSERT_EQ(D3D_OK, device->SetScissorRect(&r));
  RECT back;
  device->GetScissorRect(&back);
  EXPECT_EQ(6, back.right);
  // Without the test the rectangle changes nothing.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, kFillBlue, 1.0f, 0);
  device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, kFillRed, 1.0f, 0);
  const SoftwareSurface& b = soft(device)->backBuffer();
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
      EXPECT_EQ(inside ? kFillRed : kFillBlue, b.pixel(x, y)) << x << "," << y;
    }
  }
  // A new render target brings the rectangle back to the whole target.
  IDirect3DSurface9* target = level(4, 4, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, target));
  device->GetScissorRect(&back);
  EXPECT_EQ(0, back.left);
  EXPECT_EQ(4, back.right);
  EXPECT_EQ(4, back.bottom);
}

TEST_F(D3D9ResetTest, UpdateSurfaceCopiesARectangleFromSystemMemory) {
  IDirect3DSurface9* source = plain(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
  fill(source, 4, {1, 2, 3, 4, 5, 6, 7, 8});
  IDirect3DSurface9* target = level(4, 4, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  ASSERT_EQ(D3D_OK, device->ColorFill(target, nullptr, 0xFF000000u));
  const RECT part{1, 0, 3, 2};
  const POINT at{2, 1};
  ASSERT_EQ(D3D_OK, device->UpdateSurface(source, &part, target, &at));
  const uint32_t k = 0xFF000000u;
  EXPECT_EQ((std::vector<uint32_t>{k, k, k, k, k, k, 2, 3, k, k, 6, 7, k, k, k, k}),
            pixels(target));
  // The whole source to the origin.
  ASSERT_EQ(D3D_OK, device->UpdateSurface(source, nullptr, target, nullptr));
  EXPECT_EQ(5u, pixels(target)[4]);

  IDirect3DSurface9* other = plain(4, 2, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
  IDirect3DSurface9* videoSource = plain(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DSurface9* memoryTarget = plain(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(D3D_OK, device->GetDepthStencilSurface(&depth));
  hold(depth);
  const RECT outside{2, 0, 5, 2};
  const POINT far{3, 3};
  const struct {
    const char* what;
    IDirect3DSurface9 *from, *to;
    const RECT* rect;
    const POINT* point;
  } refused[] = {
      {"source in video memory", videoSource, target, nullptr, nullptr},
      {"target in system memory", source, memoryTarget, nullptr, nullptr},
      {"formats differ", other, target, nullptr, nullptr},
      {"rectangle leaves the source", source, target, &outside, nullptr},
      {"copy leaves the target", source, target, nullptr, &far},
      {"depth target", source, depth, nullptr, nullptr},
      {"no source", nullptr, target, nullptr, nullptr},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(D3DERR_INVALIDCALL, device->UpdateSurface(c.from, c.rect, c.to, c.point)) << c.what;
  }
}

TEST_F(D3D9ResetTest, UpdateSurfaceCopiesWholeBlocksOfACompressedLevel) {
  // An 8 x 8 DXT1 level is 2 x 2 blocks of 8 bytes; block b of the source
  // holds the byte 0x10 + b throughout.
  IDirect3DSurface9* source = level(8, 8, 0, D3DFMT_DXT1, D3DPOOL_SYSTEMMEM);
  IDirect3DSurface9* target = level(8, 8, D3DUSAGE_DYNAMIC, D3DFMT_DXT1, D3DPOOL_DEFAULT);
  ASSERT_TRUE(source && target);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D_OK, source->LockRect(&locked, nullptr, 0));
  for (int b = 0; b < 4; ++b) {
    std::memset(static_cast<uint8_t*>(locked.pBits) + (b / 2) * locked.Pitch + (b % 2) * 8,
                0x10 + b, 8);
  }
  ASSERT_EQ(D3D_OK, source->UnlockRect());
  const RECT halfBlock{2, 0, 6, 4};
  const RECT rightBlock{4, 0, 8, 4};
  const POINT halfway{2, 4};
  const POINT lowerLeft{0, 4};
  EXPECT_EQ(D3DERR_INVALIDCALL, device->UpdateSurface(source, &halfBlock, target, &lowerLeft));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->UpdateSurface(source, &rightBlock, target, &halfway));
  // The upper right block lands in the lower left one; the rest stays.
  ASSERT_EQ(D3D_OK, device->UpdateSurface(source, &rightBlock, target, &lowerLeft));
  ASSERT_EQ(D3D_OK, target->LockRect(&locked, nullptr, D3DLOCK_READONLY));
  for (int b = 0; b < 4; ++b) {
    const uint8_t* block = static_cast<const uint8_t*>(locked.pBits) + (b / 2) * locked.Pitch +
                           (b % 2) * 8;
    EXPECT_EQ(std::vector<uint8_t>(8, b == 2 ? 0x11 : 0), std::vector<uint8_t>(block, block + 8))
        << "block " << b;
  }
  ASSERT_EQ(D3D_OK, target->UnlockRect());
}

TEST_F(D3D9ResetTest, ColorFillPaintsARectangleWhateverTheScissor) {
  IDirect3DSurface9* target = level(4, 2, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  const RECT nothing{0, 0, 1, 1};
  device->SetScissorRect(&nothing);
  device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
  ASSERT_EQ(D3D_OK, device->ColorFill(target, nullptr, kFillBlue));
  const RECT part{1, 0, 3, 1};
  ASSERT_EQ(D3D_OK, device->ColorFill(target, &part, kFillRed));
  EXPECT_EQ((std::vector<uint32_t>{kFillBlue, kFillRed, kFillRed, kFillBlue, kFillBlue, kFillBlue, kFillBlue, kFillBlue}),
            pixels(target));
  // The back buffer takes a fill too.
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
  hold(back);
  ASSERT_EQ(D3D_OK, device->ColorFill(back, &part, kFillRed));
  EXPECT_EQ(kFillRed, soft(device)->backBuffer().pixel(2, 0));

  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(D3D_OK, device->GetDepthStencilSurface(&depth));
  hold(depth);
  const RECT outside{3, 0, 5, 1};
  const struct {
    const char* what;
    IDirect3DSurface9* surface;
    const RECT* rect;
  } refused[] = {
      {"system memory", plain(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM), nullptr},
      {"texture that is no render target",
       level(4, 4, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT), nullptr},
      {"depth surface", depth, nullptr},
      {"rectangle leaves the surface", target, &outside},
      {"no surface", nullptr, nullptr},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(D3DERR_INVALIDCALL, device->ColorFill(c.surface, c.rect, kFillRed)) << c.what;
  }
  // A plain surface of the default pool, but not while it is locked.
  IDirect3DSurface9* video = plain(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D_OK, video->LockRect(&locked, nullptr, 0));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->ColorFill(video, nullptr, kFillRed));
  ASSERT_EQ(D3D_OK, video->UnlockRect());
  EXPECT_EQ(D3D_OK, device->ColorFill(video, nullptr, kFillRed));
}

}  // namespace
