// The software device's render targets: render-target and dynamic textures,
// the back buffer and depth-stencil surfaces, drawing into a texture level,
// clears of colour, depth and stencil on the surfaces in use, the point copy
// between surfaces, the read-back into system memory and the scene failures
// tests can script.
#include <vector>

#include "tests/platform/d3d9/d3d9_fixture.h"

using namespace platform;

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;

class D3D9TargetTest : public D3D9HoldingTest {
 protected:
  void SetUp() override {
    D3D9Test::SetUp();
    device = createDevice(fullscreen(640, 480, 60));
    ASSERT_NE(nullptr, device);
  }
  IDirect3DTexture9* texture(uint32_t w, uint32_t h, uint32_t usage, D3DFORMAT format,
                             D3DPOOL pool, HRESULT* result = nullptr) {
    IDirect3DTexture9* made = nullptr;
    const HRESULT r = device->CreateTexture(w, h, 1, usage, format, pool, &made, nullptr);
    if (result) *result = r;
    return hold(made);
  }

  IDirect3DSurface9* level(IDirect3DTexture9* t) {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(D3D_OK, t->GetSurfaceLevel(0, &s));
    return hold(s);
  }

  // Level 0 of a new A8R8G8B8 render-target texture.
  IDirect3DSurface9* target(uint32_t w, uint32_t h) {
    return level(texture(w, h, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT));
  }

  // Clears a rectangle of the current render target.
  void paint(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    const D3DRECT rect{x1, y1, x2, y2};
    ASSERT_EQ(D3D_OK, device->Clear(1, &rect, D3DCLEAR_TARGET, colour, 1.0f, 0));
  }
};

TEST_F(D3D9TargetTest, RenderTargetAndDynamicTexturesLiveInTheDefaultPool) {
  struct Case {
    uint32_t usage;
    D3DFORMAT format;
    D3DPOOL pool;
    HRESULT result;
    HRESULT lock;  // what locking level 0 answers when made
  };
  const Case cases[] = {
      {D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK, D3DERR_INVALIDCALL},
      {D3DUSAGE_RENDERTARGET, D3DFMT_A8, D3DPOOL_DEFAULT, D3D_OK, D3DERR_INVALIDCALL},
      {D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, 0},
      {D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT, D3DERR_NOTAVAILABLE, 0},
      {D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK, D3D_OK},
      {D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, 0},
      {0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    HRESULT r = E_FAIL;
    IDirect3DTexture9* t = texture(16, 8, c.usage, c.format, c.pool, &r);
    EXPECT_EQ(c.result, r) << c.usage << " " << c.format << " " << c.pool;
    if (!t) continue;
    D3DSURFACE_DESC desc;
    ASSERT_EQ(D3D_OK, t->GetLevelDesc(0, &desc));
    EXPECT_EQ(c.usage, desc.Usage);
    EXPECT_EQ(c.pool, desc.Pool);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(c.lock, t->LockRect(0, &locked, nullptr, 0)) << c.usage;
    if (c.lock == D3D_OK) t->UnlockRect(0);
  }
}

TEST_F(D3D9TargetTest, TheBackBufferIsTheFirstRenderTarget) {
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
  hold(back);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(D3D_OK, back->GetDesc(&desc));
  EXPECT_EQ(640u, desc.Width);
  EXPECT_EQ(480u, desc.Height);
  EXPECT_EQ(D3DFMT_X8R8G8B8, desc.Format);
  EXPECT_EQ(D3DUSAGE_RENDERTARGET, desc.Usage);
  IDirect3DSurface9* current = nullptr;
  ASSERT_EQ(D3D_OK, device->GetRenderTarget(0, &current));
  hold(current);
  EXPECT_EQ(back, current);
  EXPECT_EQ(soft(device)->renderTargetSurface()->serial(), soft(device)->state().renderTarget);
  EXPECT_EQ(0, soft(device)->state().renderTargetTexture);
  // The back buffer is not lockable.
  D3DLOCKED_RECT locked;
  EXPECT_EQ(D3DERR_INVALIDCALL, back->LockRect(&locked, nullptr, 0));

  IDirect3DSurface9* none = back;
  EXPECT_EQ(D3DERR_INVALIDCALL, device->GetBackBuffer(1, 0, D3DBACKBUFFER_TYPE_MONO, &none));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(D3DERR_INVALIDCALL, device->GetBackBuffer(0, 2, D3DBACKBUFFER_TYPE_MONO, &none));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_LEFT, &none));
  EXPECT_EQ(D3DERR_NOTFOUND, device->GetRenderTarget(1, &none));
}

TEST_F(D3D9TargetTest, ASurfaceOfTheBackBufferOutlivesItsDevice) {
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
  device->Release();
  device = nullptr;
  D3DSURFACE_DESC desc;
  ASSERT_EQ(D3D_OK, back->GetDesc(&desc));
  EXPECT_EQ(0u, desc.Width);
  back->Release();
}

TEST_F(D3D9TargetTest, ClearsGoToTheTextureLevelThatIsTheRenderTarget) {
  IDirect3DTexture9* t = texture(16, 8, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DSurface9* surface = level(t);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
  hold(back);
  ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0));

  ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, surface));
  D3DVIEWPORT9 viewport;
  device->GetViewport(&viewport);
  EXPECT_EQ(16u, viewport.Width);
  EXPECT_EQ(8u, viewport.Height);
  EXPECT_EQ(static_cast<SoftwareSurfaceBase9*>(surface)->serial(),
            soft(device)->state().renderTarget);
  EXPECT_EQ(static_cast<SoftwareTexture9*>(t)->serial(), soft(device)->state().renderTargetTexture);
  // A viewport larger than the target is refused.
  D3DVIEWPORT9 large;
  large.Width = 64;
  large.Height = 48;
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetViewport(&large));

  ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0));
  paint(4, 2, 8, 4, kBlue);
  std::vector<uint32_t> got = pixels(surface);
  ASSERT_EQ(16u * 8u, got.size());
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const bool inside = x >= 4 && x < 8 && y >= 2 && y < 4;
      EXPECT_EQ(inside ? kBlue : kRed, got[y * 16 + x]) << x << "," << y;
    }
  }
  // The back buffer kept its own colour.
  EXPECT_EQ(kGreen, soft(device)->backBuffer().pixel(0, 0));

  ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, back));
  device->GetViewport(&viewport);
  EXPECT_EQ(640u, viewport.Width);
  EXPECT_EQ(480u, viewport.Height);
}

TEST_F(D3D9TargetTest, OnlyRenderTargetSurfacesBecomeTheTarget) {
  IDirect3DSurface9* managed =
      level(texture(8, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0,
                                                      true, &depth, nullptr));
  hold(depth);
  IDirect3DSurface9* rt = target(8, 8);
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetRenderTarget(0, nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetRenderTarget(0, managed));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetRenderTarget(0, depth));
  // The device has one target.
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetRenderTarget(1, rt));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetDepthStencilSurface(rt));
  EXPECT_EQ(D3D_OK, device->SetRenderTarget(0, rt));
}

TEST_F(D3D9TargetTest, DepthAndStencilClearsGoToTheDepthSurfaceInUse) {
  const SoftwareDepthBuffer& automatic = soft(device)->depthBuffer();
  IDirect3DSurface9* own = nullptr;
  ASSERT_EQ(D3D_OK, device->GetDepthStencilSurface(&own));
  hold(own);
  D3DSURFACE_DESC desc;
  own->GetDesc(&desc);
  EXPECT_EQ(D3DFMT_D24S8, desc.Format);
  EXPECT_EQ(D3DUSAGE_DEPTHSTENCIL, desc.Usage);
  EXPECT_EQ(640u, desc.Width);

  IDirect3DSurface9* d16 = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateDepthStencilSurface(64, 48, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0,
                                                      true, &d16, nullptr));
  hold(d16);
  SoftwareDepthBuffer* store = static_cast<SoftwareSurfaceBase9*>(d16)->depthStore();
  ASSERT_NE(nullptr, store);
  EXPECT_EQ(0.0f, store->depth[0]);
  ASSERT_EQ(D3D_OK, device->SetDepthStencilSurface(d16));
  ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0));
  EXPECT_EQ(0.25f, store->depth[0]);
  EXPECT_EQ(0.25f, store->depth.back());
  EXPECT_EQ(1.0f, automatic.depth[0]);
  // D16 has no stencil.
  EXPECT_EQ(D3DERR_INVALIDCALL, device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 3));

  ASSERT_EQ(D3D_OK, device->SetDepthStencilSurface(own));
  ASSERT_EQ(D3D_OK,
            device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.5f, 7));
  EXPECT_EQ(0.5f, automatic.depth[0]);
  EXPECT_EQ(7, automatic.stencil[0]);
  EXPECT_EQ(0.25f, store->depth[0]);

  ASSERT_EQ(D3D_OK, device->SetDepthStencilSurface(nullptr));
  EXPECT_EQ(0, soft(device)->state().depthStencil);
  IDirect3DSurface9* none = d16;
  EXPECT_EQ(D3DERR_NOTFOUND, device->GetDepthStencilSurface(&none));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(D3DERR_INVALIDCALL, device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
  EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0));
}

TEST_F(D3D9TargetTest, DepthSurfacesAreMadeOnlyOfDepthFormats) {
  struct Case {
    uint32_t w, h;
    D3DFORMAT format;
    HRESULT result;
  };
  const Case cases[] = {
      {16, 16, D3DFMT_D16, D3D_OK},        {16, 16, D3DFMT_D24S8, D3D_OK},
      {16, 16, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL}, {0, 16, D3DFMT_D16, D3DERR_INVALIDCALL},
      {16, 0, D3DFMT_D16, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(c.result, device->CreateDepthStencilSurface(c.w, c.h, c.format, D3DMULTISAMPLE_NONE,
                                                          0, true, &s, nullptr))
        << c.format;
    EXPECT_EQ(c.result == D3D_OK, s != nullptr);
    hold(s);
  }
  test::d3d9Script().failures["CreateDepthStencilSurface"] = {E_OUTOFMEMORY, 0, 1};
  IDirect3DSurface9* s = nullptr;
  EXPECT_EQ(E_OUTOFMEMORY, device->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE,
                                                             0, true, &s, nullptr));
  EXPECT_EQ(nullptr, s);
  // A device without an automatic buffer starts without a depth surface.
  D3DPRESENT_PARAMETERS p = fullscreen(640, 480, 60);
  p.EnableAutoDepthStencil = 0;
  IDirect3DDevice9* bare = createDevice(p);
  ASSERT_NE(nullptr, bare);
  EXPECT_EQ(D3DERR_NOTFOUND, bare->GetDepthStencilSurface(&s));
  bare->Release();
}

TEST_F(D3D9TargetTest, StretchRectCopiesPixelsWithoutBlendingThem) {
  IDirect3DSurface9* source = target(8, 8);
  ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, source));
  paint(0, 0, 4, 8, kRed);
  paint(4, 0, 8, 8, kBlue);

  struct Case {
    uint32_t w, h;
    D3DTEXTUREFILTERTYPE filter;
  };
  // Smaller, equal and larger, with each filter: every pixel is red or blue
  // by the side its centre falls on.
  const Case cases[] = {{4, 4, D3DTEXF_NONE}, {8, 8, D3DTEXF_POINT}, {16, 4, D3DTEXF_LINEAR},
                        {3, 3, D3DTEXF_LINEAR}};
  for (const Case& c : cases) {
    IDirect3DSurface9* destination = target(c.w, c.h);
    ASSERT_EQ(D3D_OK, device->StretchRect(source, nullptr, destination, nullptr, c.filter));
    std::vector<uint32_t> got = pixels(destination);
    for (uint32_t y = 0; y < c.h; ++y) {
      for (uint32_t x = 0; x < c.w; ++x) {
        const bool left = (2 * x + 1) * 8 < 2 * 4 * c.w;
        EXPECT_EQ(left ? kRed : kBlue, got[y * c.w + x]) << c.w << ": " << x << "," << y;
      }
    }
  }

  // A rectangle of the right half into the top-left corner of a green
  // target: only that corner changes.
  IDirect3DSurface9* destination = target(4, 4);
  ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, destination));
  paint(0, 0, 4, 4, kGreen);
  const RECT from{4, 0, 8, 8}, to{0, 0, 2, 2};
  test::clearD3D9Calls();
  ASSERT_EQ(D3D_OK, device->StretchRect(source, &from, destination, &to, D3DTEXF_NONE));
  std::vector<uint32_t> got = pixels(destination);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(x < 2 && y < 2 ? kBlue : kGreen, got[y * 4 + x]) << x << "," << y;
    }
  }
  std::vector<test::D3D9Call> calls = test::d3d9Calls("StretchRect");
  ASSERT_EQ(1u, calls.size());
  const std::vector<double> expected = {
      double(static_cast<SoftwareSurfaceBase9*>(source)->serial()),
      double(static_cast<SoftwareSurfaceBase9*>(destination)->serial()),
      double(static_cast<SoftwareSurfaceBase9*>(source)->containerSerial()),
      double(static_cast<SoftwareSurfaceBase9*>(destination)->containerSerial()),
      0, 4, 0, 8, 8, 0, 0, 2, 2};
  EXPECT_EQ(expected, calls[0].args);
}

TEST_F(D3D9TargetTest, StretchRectCopiesTheBackBufferAcrossFormats) {
  ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0));
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
  hold(back);
  IDirect3DSurface9* half = level(texture(320, 240, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5,
                                          D3DPOOL_DEFAULT));
  ASSERT_EQ(D3D_OK, device->StretchRect(back, nullptr, half, nullptr, D3DTEXF_NONE));
  IDirect3DSurface9* copy = plain(320, 240, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM);
  ASSERT_EQ(D3D_OK, device->GetRenderTargetData(half, copy));
  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, 0));
  const uint16_t texel = *static_cast<const uint16_t*>(locked.pBits);
  copy->UnlockRect();
  // 0x33, 0x66, 0x99 rounded to 5, 6 and 5 bits.
  EXPECT_EQ(uint16_t((6u << 11) | (25u << 5) | 19u), texel);
}

TEST_F(D3D9TargetTest, StretchRectRefusesWhatThePlatformRefuses) {
  IDirect3DSurface9* rt = target(8, 8);
  IDirect3DSurface9* other = target(8, 8);
  IDirect3DSurface9* managed = level(texture(8, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
  IDirect3DSurface9* system = plain(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
  IDirect3DSurface9* offscreen = plain(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(D3D_OK, device->GetDepthStencilSurface(&depth));
  hold(depth);
  const RECT outside{0, 0, 9, 8}, empty{2, 2, 2, 4};
  struct Case {
    IDirect3DSurface9* from;
    const RECT* fromRect;
    IDirect3DSurface9* to;
    HRESULT result;
  };
  const Case cases[] = {
      {rt, nullptr, other, D3D_OK},
      {rt, nullptr, offscreen, D3D_OK},
      {offscreen, nullptr, rt, D3D_OK},
      {rt, nullptr, rt, D3DERR_INVALIDCALL},
      {rt, &outside, other, D3DERR_INVALIDCALL},
      {rt, &empty, other, D3DERR_INVALIDCALL},
      {rt, nullptr, managed, D3DERR_INVALIDCALL},
      {system, nullptr, rt, D3DERR_INVALIDCALL},
      {rt, nullptr, system, D3DERR_INVALIDCALL},
      {depth, nullptr, rt, D3DERR_INVALIDCALL},
      {nullptr, nullptr, rt, D3DERR_INVALIDCALL},
  };
  int i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, device->StretchRect(c.from, c.fromRect, c.to, nullptr, D3DTEXF_NONE))
        << "case " << i;
    ++i;
  }
  EXPECT_EQ(D3DERR_INVALIDCALL, device->StretchRect(rt, nullptr, other, nullptr,
                                                    D3DTEXF_ANISOTROPIC));
  test::d3d9Script().failures["StretchRect"] = {D3DERR_DEVICELOST, 0, 1};
  EXPECT_EQ(D3DERR_DEVICELOST, device->StretchRect(rt, nullptr, other, nullptr, D3DTEXF_NONE));
}

TEST_F(D3D9TargetTest, RenderTargetDataGoesToASystemMemorySurfaceOfTheSameShape) {
  IDirect3DSurface9* rt = target(8, 4);
  ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, rt));
  paint(0, 0, 8, 4, kBlue);
  IDirect3DSurface9* same = plain(8, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
  EXPECT_EQ(D3D_OK, device->GetRenderTargetData(rt, same));
  EXPECT_EQ(std::vector<uint32_t>(32, kBlue), pixels(rt));
  // A level of a system-memory texture takes it too.
  IDirect3DSurface9* texel = level(texture(8, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM));
  EXPECT_EQ(D3D_OK, device->GetRenderTargetData(rt, texel));

  EXPECT_EQ(D3DERR_INVALIDCALL,
            device->GetRenderTargetData(rt, plain(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM)));
  EXPECT_EQ(D3DERR_INVALIDCALL,
            device->GetRenderTargetData(rt, plain(8, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM)));
  EXPECT_EQ(D3DERR_INVALIDCALL,
            device->GetRenderTargetData(rt, plain(8, 4, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT)));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->GetRenderTargetData(same, same));
  test::d3d9Script().failures["GetRenderTargetData"] = {D3DERR_DEVICELOST, 0, 1};
  EXPECT_EQ(D3DERR_DEVICELOST, device->GetRenderTargetData(rt, same));
}

TEST_F(D3D9TargetTest, PlainSurfacesAreMadeOutsideTheManagedPool) {
  IDirect3DSurface9* s = nullptr;
  EXPECT_EQ(D3DERR_INVALIDCALL, device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8,
                                                                    D3DPOOL_MANAGED, &s, nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->CreateOffscreenPlainSurface(0, 8, D3DFMT_A8R8G8B8,
                                                                    D3DPOOL_SYSTEMMEM, &s, nullptr));
  EXPECT_EQ(nullptr, s);
  IDirect3DSurface9* system = plain(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
  D3DSURFACE_DESC desc;
  system->GetDesc(&desc);
  EXPECT_EQ(D3DPOOL_SYSTEMMEM, desc.Pool);
  EXPECT_EQ(0u, desc.Usage);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D_OK, system->LockRect(&locked, nullptr, 0));
  EXPECT_EQ(32, locked.Pitch);
  EXPECT_EQ(D3DERR_INVALIDCALL, system->LockRect(&locked, nullptr, 0));
  EXPECT_EQ(D3D_OK, system->UnlockRect());
}

TEST_F(D3D9TargetTest, BeginSceneFailuresCanBeScripted) {
  for (HRESULT failure : {D3DERR_OUTOFVIDEOMEMORY, E_OUTOFMEMORY}) {
    test::d3d9Script().failures["BeginScene"] = {failure, 0, 1};
    EXPECT_EQ(failure, device->BeginScene());
    EXPECT_FALSE(soft(device)->inScene());
    EXPECT_EQ(D3D_OK, device->BeginScene());
    EXPECT_EQ(D3D_OK, device->EndScene());
  }
}

}  // namespace
