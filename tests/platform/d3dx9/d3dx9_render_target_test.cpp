// The render-to-surface object (the surface and viewport it draws into, its
// depth-stencil surface, what it puts back, its refusals) and the texture
// filler (texel centres and sizes on every level, clamping, lock failures).
#include <vector>

#include "platform/d3dx9/d3dx9_render_target.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

using namespace platform;

namespace {

class D3DXRenderTargetTest : public D3D9Test {
 protected:
  void SetUp() override {
    D3D9Test::SetUp();
    device = createDevice(fullscreen(640, 480, 60));
    ASSERT_NE(nullptr, device);
    ASSERT_EQ(D3D_OK, device->CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                            D3DPOOL_DEFAULT, &texture, nullptr));
    ASSERT_EQ(D3D_OK, texture->GetSurfaceLevel(0, &surface));
    ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    ASSERT_EQ(D3D_OK, device->GetDepthStencilSurface(&autoDepth));
  }
  void TearDown() override {
    if (rts) rts->Release();
    for (IDirect3DUnknown* o : std::vector<IDirect3DUnknown*>{autoDepth, back, surface, texture}) {
      if (o) o->Release();
    }
    if (device) device->Release();
    D3D9Test::TearDown();
  }

  SoftwareSurfaceBase9* currentTarget() const { return soft(device)->renderTargetSurface(); }
  SoftwareSurfaceBase9* currentDepth() const { return soft(device)->depthStencilSurface(); }

  IDirect3DDevice9* device = nullptr;
  IDirect3DTexture9* texture = nullptr;
  IDirect3DSurface9* surface = nullptr;
  IDirect3DSurface9* back = nullptr;
  IDirect3DSurface9* autoDepth = nullptr;
  ID3DXRenderToSurface* rts = nullptr;
};

TEST_F(D3DXRenderTargetTest, DrawingGoesToTheSurfaceWithItsOwnDepthAndComesBack) {
  ASSERT_EQ(D3D_OK, D3DXCreateRenderToSurface(device, 32, 16, D3DFMT_A8R8G8B8, true, D3DFMT_D24S8,
                                              &rts));
  D3DXRTS_DESC desc;
  ASSERT_EQ(D3D_OK, rts->GetDesc(&desc));
  EXPECT_EQ(32u, desc.Width);
  EXPECT_EQ(16u, desc.Height);
  EXPECT_TRUE(desc.DepthStencil);
  EXPECT_EQ(D3DFMT_D24S8, desc.DepthStencilFormat);

  D3DVIEWPORT9 part;
  part.X = 2;
  part.Y = 1;
  part.Width = 20;
  part.Height = 10;
  ASSERT_EQ(D3D_OK, rts->BeginScene(surface, &part));
  EXPECT_TRUE(soft(device)->inScene());
  EXPECT_EQ(surface, static_cast<IDirect3DSurface9*>(currentTarget()));
  ASSERT_NE(nullptr, currentDepth());
  EXPECT_NE(autoDepth, static_cast<IDirect3DSurface9*>(currentDepth()));
  EXPECT_EQ(32u, currentDepth()->width());
  D3DVIEWPORT9 viewport;
  device->GetViewport(&viewport);
  EXPECT_EQ(2u, viewport.X);
  EXPECT_EQ(20u, viewport.Width);
  // The clear reaches the object's depth surface, not the automatic one.
  ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.5f, 0));
  EXPECT_EQ(0.5f, currentDepth()->depthStore()->depth[1 * 32 + 2]);
  EXPECT_EQ(1.0f, soft(device)->depthBuffer().depth[0]);
  // Nested drawing is refused.
  EXPECT_EQ(D3DERR_INVALIDCALL, rts->BeginScene(surface, nullptr));

  ASSERT_EQ(D3D_OK, rts->EndScene(0));
  EXPECT_FALSE(soft(device)->inScene());
  EXPECT_EQ(back, static_cast<IDirect3DSurface9*>(currentTarget()));
  EXPECT_EQ(autoDepth, static_cast<IDirect3DSurface9*>(currentDepth()));
  device->GetViewport(&viewport);
  EXPECT_EQ(0u, viewport.X);
  EXPECT_EQ(640u, viewport.Width);
  EXPECT_EQ(D3DERR_INVALIDCALL, rts->EndScene(0));
}

TEST_F(D3DXRenderTargetTest, WithoutDepthStencilOnlyColourCanBeCleared) {
  ASSERT_EQ(D3D_OK, D3DXCreateRenderToSurface(device, 32, 16, D3DFMT_A8R8G8B8, false, D3DFMT_D16,
                                              &rts));
  ASSERT_EQ(D3D_OK, rts->BeginScene(surface, nullptr));
  EXPECT_EQ(nullptr, currentDepth());
  D3DVIEWPORT9 viewport;
  device->GetViewport(&viewport);
  EXPECT_EQ(32u, viewport.Width);
  EXPECT_EQ(D3DERR_INVALIDCALL, device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
  EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0));
  ASSERT_EQ(D3D_OK, rts->EndScene(0));
  EXPECT_EQ(autoDepth, static_cast<IDirect3DSurface9*>(currentDepth()));
}

TEST_F(D3DXRenderTargetTest, AnOpenSceneOfTheDeviceIsJoined) {
  ASSERT_EQ(D3D_OK, D3DXCreateRenderToSurface(device, 32, 16, D3DFMT_A8R8G8B8, false, D3DFMT_D16,
                                              &rts));
  ASSERT_EQ(D3D_OK, device->BeginScene());
  ASSERT_EQ(D3D_OK, rts->BeginScene(surface, nullptr));
  ASSERT_EQ(D3D_OK, rts->EndScene(0));
  // The frame's scene stays open.
  EXPECT_TRUE(soft(device)->inScene());
  EXPECT_EQ(back, static_cast<IDirect3DSurface9*>(currentTarget()));
  EXPECT_EQ(D3D_OK, device->EndScene());
}

TEST_F(D3DXRenderTargetTest, AFailedBeginLeavesTheDeviceAsItWas) {
  ASSERT_EQ(D3D_OK, D3DXCreateRenderToSurface(device, 32, 16, D3DFMT_A8R8G8B8, true, D3DFMT_D16,
                                              &rts));
  for (HRESULT failure : {D3DERR_OUTOFVIDEOMEMORY, E_OUTOFMEMORY}) {
    test::d3d9Script().failures["BeginScene"] = {failure, 0, 1};
    EXPECT_EQ(failure, rts->BeginScene(surface, nullptr));
    EXPECT_FALSE(soft(device)->inScene());
    EXPECT_EQ(back, static_cast<IDirect3DSurface9*>(currentTarget()));
    EXPECT_EQ(autoDepth, static_cast<IDirect3DSurface9*>(currentDepth()));
    EXPECT_EQ(D3DERR_INVALIDCALL, rts->EndScene(0));
  }
  test::d3d9Script().failures["RenderToSurface::BeginScene"] = {E_FAIL, 0, 1};
  EXPECT_EQ(E_FAIL, rts->BeginScene(surface, nullptr));

  // A surface of another size or format is refused.
  IDirect3DTexture9* other = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                          D3DPOOL_DEFAULT, &other, nullptr));
  IDirect3DSurface9* otherSurface = nullptr;
  other->GetSurfaceLevel(0, &otherSurface);
  EXPECT_EQ(D3DERR_INVALIDCALL, rts->BeginScene(otherSurface, nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, rts->BeginScene(nullptr, nullptr));
  otherSurface->Release();
  other->Release();
}

TEST_F(D3DXRenderTargetTest, DroppingTheObjectWhileDrawingPutsTheDeviceBack) {
  ASSERT_EQ(D3D_OK, D3DXCreateRenderToSurface(device, 32, 16, D3DFMT_A8R8G8B8, true, D3DFMT_D16,
                                              &rts));
  ASSERT_EQ(D3D_OK, rts->BeginScene(surface, nullptr));
  rts->Release();
  rts = nullptr;
  EXPECT_FALSE(soft(device)->inScene());
  EXPECT_EQ(back, static_cast<IDirect3DSurface9*>(currentTarget()));
  EXPECT_EQ(autoDepth, static_cast<IDirect3DSurface9*>(currentDepth()));
}

TEST_F(D3DXRenderTargetTest, CreationFailuresAreAnswered) {
  EXPECT_EQ(D3DERR_INVALIDCALL,
            D3DXCreateRenderToSurface(nullptr, 8, 8, D3DFMT_A8R8G8B8, false, D3DFMT_D16, &rts));
  EXPECT_EQ(D3DERR_INVALIDCALL,
            D3DXCreateRenderToSurface(device, 0, 8, D3DFMT_A8R8G8B8, false, D3DFMT_D16, &rts));
  // The depth surface must be of a depth format.
  EXPECT_EQ(D3DERR_INVALIDCALL, D3DXCreateRenderToSurface(device, 8, 8, D3DFMT_A8R8G8B8, true,
                                                          D3DFMT_A8R8G8B8, &rts));
  test::d3d9Script().failures["CreateDepthStencilSurface"] = {D3DERR_OUTOFVIDEOMEMORY, 0, 1};
  EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY,
            D3DXCreateRenderToSurface(device, 8, 8, D3DFMT_A8R8G8B8, true, D3DFMT_D16, &rts));
  test::d3d9Script().failures["D3DXCreateRenderToSurface"] = {E_OUTOFMEMORY, 0, 1};
  EXPECT_EQ(E_OUTOFMEMORY,
            D3DXCreateRenderToSurface(device, 8, 8, D3DFMT_A8R8G8B8, false, D3DFMT_D16, &rts));
  EXPECT_EQ(nullptr, rts);
  IDirect3DDevice9* owner = nullptr;
  ASSERT_EQ(D3D_OK,
            D3DXCreateRenderToSurface(device, 8, 8, D3DFMT_A8R8G8B8, false, D3DFMT_D16, &rts));
  ASSERT_EQ(D3D_OK, rts->GetDevice(&owner));
  EXPECT_EQ(device, owner);
  owner->Release();
}

// The filler's calls: position and texel size of each.
struct FillCall {
  float x, y, w, h;
};

void recordTexel(D3DXVECTOR4* out, const D3DXVECTOR2* at, const D3DXVECTOR2* size, void* data) {
  static_cast<std::vector<FillCall>*>(data)->push_back({at->x, at->y, size->x, size->y});
  // Red and green from the position, blue out of range high, alpha low.
  *out = D3DXVECTOR4{at->x, at->y, 2.0f, -1.0f};
}

TEST_F(D3DXRenderTargetTest, TheFillerVisitsEveryTexelCentreOfEveryLevel) {
  IDirect3DTexture9* filled = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(4, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &filled,
                                          nullptr));
  std::vector<FillCall> calls;
  ASSERT_EQ(D3D_OK, D3DXFillTexture(filled, &recordTexel, &calls));
  // 4 x 2, 2 x 1 and 1 x 1.
  ASSERT_EQ(11u, calls.size());
  EXPECT_FLOAT_EQ(0.125f, calls[0].x);
  EXPECT_FLOAT_EQ(0.25f, calls[0].y);
  EXPECT_FLOAT_EQ(0.25f, calls[0].w);
  EXPECT_FLOAT_EQ(0.5f, calls[0].h);
  EXPECT_FLOAT_EQ(0.875f, calls[7].x);
  EXPECT_FLOAT_EQ(0.75f, calls[7].y);
  EXPECT_FLOAT_EQ(0.75f, calls[9].x);
  EXPECT_FLOAT_EQ(0.5f, calls[9].w);
  EXPECT_FLOAT_EQ(1.0f, calls[9].h);
  EXPECT_FLOAT_EQ(0.5f, calls[10].x);
  EXPECT_FLOAT_EQ(1.0f, calls[10].w);

  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D_OK, filled->LockRect(0, &locked, nullptr, 0));
  const auto* row0 = static_cast<const uint32_t*>(locked.pBits);
  // (0.125, 0.25) -> red 32, green 64; blue clamped to 255, alpha to 0.
  EXPECT_EQ(0x002040FFu, row0[0]);
  filled->UnlockRect(0);
  ASSERT_EQ(D3D_OK, filled->LockRect(2, &locked, nullptr, 0));
  EXPECT_EQ(0x008080FFu, *static_cast<const uint32_t*>(locked.pBits));
  filled->UnlockRect(2);
  filled->Release();
}

TEST_F(D3DXRenderTargetTest, TheFillerNeedsALockableTextureOfAKnownFormat) {
  std::vector<FillCall> calls;
  IDirect3DTexture9* fixed = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &fixed,
                                          nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, D3DXFillTexture(fixed, &recordTexel, &calls));
  fixed->Release();
  IDirect3DTexture9* dynamic = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
                                          D3DPOOL_DEFAULT, &dynamic, nullptr));
  EXPECT_EQ(D3D_OK, D3DXFillTexture(dynamic, &recordTexel, &calls));
  dynamic->Release();
  IDirect3DTexture9* floats = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED,
                                          &floats, nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, D3DXFillTexture(floats, &recordTexel, &calls));
  floats->Release();
  EXPECT_EQ(D3DERR_INVALIDCALL, D3DXFillTexture(nullptr, &recordTexel, &calls));
}

}  // namespace
