// The OpenGL device's reset and loss, the references it holds to what is
// bound to it, its scissor rectangle, UpdateSurface
// and ColorFill, the texture argument of a stage without a texture, the
// sampler's filters and mip choice, and the input it refuses, each against
// Direct3D 9's rules.
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

#include "platform/d3d9/d3d9_device_helpers.h"
#include "platform/platform_backend.h"
#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"

using namespace platform;

namespace {

class D3D9GlResetTest : public D3D9GlTest {
 protected:
  void SetUp() override {
    D3D9GlTest::SetUp();
    test::forgetPlatformReports();
    setPlatformReporter([this](const std::string& line) { reports.push_back(line); });
  }
  void TearDown() override {
    setPlatformReporter(nullptr);
    test::forgetPlatformReports();
    D3D9GlTest::TearDown();
  }

  // The fixture's vertex buffer lives in the default pool: a reset needs it
  // gone, and a new one after.
  void dropBuffer() {
    buffer->Release();
    buffer = nullptr;
  }
  void remakeBuffer() {
    ASSERT_EQ(device->CreateVertexBuffer(4096, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &buffer,
                                         nullptr),
              D3D_OK);
  }
  D3DPRESENT_PARAMETERS parameters(uint32_t width, uint32_t height) {
    D3DPRESENT_PARAMETERS p = windowed(width, height);
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    return p;
  }
  IDirect3DSurface9* surfaceOf(IDirect3DTexture9* t) {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
    owned.push_back(s);
    return s;
  }
  IDirect3DSurface9* renderTarget(uint32_t width, uint32_t height) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &t, nullptr),
              D3D_OK);
    owned.push_back(t);
    return surfaceOf(t);
  }
  // A 16 x 16 texture whose level i is all `colours[i]`.
  IDirect3DTexture9* mipTexture(const std::vector<uint32_t>& colours) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(16, 16, uint32_t(colours.size()), 0, D3DFMT_A8R8G8B8,
                                    D3DPOOL_MANAGED, &t, nullptr),
              D3D_OK);
    for (uint32_t l = 0; l < colours.size(); ++l) {
      D3DLOCKED_RECT locked;
      EXPECT_EQ(t->LockRect(l, &locked, nullptr, 0), D3D_OK);
      const uint32_t side = 16u >> l;
      for (uint32_t y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                y * locked.Pitch);
        for (uint32_t x = 0; x < side; ++x) row[x] = colours[l];
      }
      EXPECT_EQ(t->UnlockRect(l), D3D_OK);
    }
    owned.push_back(t);
    return t;
  }
  bool reported(const std::string& part) const {
    for (const std::string& r : reports) {
      if (r.find(part) != std::string::npos) return true;
    }
    return false;
  }
  static uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  }

  std::vector<std::string> reports;
};

TEST_F(D3D9GlResetTest, ResetIsRefusedWhileDefaultPoolResourcesAreHeld) {
  auto* d = static_cast<gl::Device9*>(device);
  const int before = gl::test::liveResourceCount();
  D3DPRESENT_PARAMETERS p = parameters(8, 4);
  // The fixture's vertex buffer is still held.
  EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_TRUE(reported("default-pool resources are still held"));
  dropBuffer();
  // So is a reference to the back buffer.
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
  back->Release();
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(d->frontWidth(), 8u);
  EXPECT_EQ(d->frontHeight(), 4u);
  // The new swap chain draws: defaults again (lighting on, so the fixture's
  // states are set anew), a new buffer for the quad.
  EXPECT_EQ(d->state().renderState(D3DRS_LIGHTING), 1u);
  device->SetRenderState(D3DRS_LIGHTING, 0);
  device->SetRenderState(D3DRS_ZENABLE, 0);
  remakeBuffer();
  begin(0xFF102030u);
  drawRect(4, 0, 8, 4, 0.5f, 0xFFFF0000u);
  finish();
  EXPECT_EQ(pixel(1, 1), 0xFF102030u);
  EXPECT_EQ(pixel(5, 2), 0xFFFF0000u);
  // Nothing of the old swap chain stays: the buffer made again is the only
  // resource more than before the buffer went.
  EXPECT_EQ(gl::test::liveResourceCount(), before);
}

TEST_F(D3D9GlResetTest, LostDeviceIsResetOnceTheDisplayIsFree) {
  test::loseD3D9Devices(-1);
  gl::test::loseDevices();
  dropBuffer();
  D3DPRESENT_PARAMETERS p = parameters(16, 16);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);
  test::restoreD3D9Display();
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  D3DPRESENT_PARAMETERS bad = p;
  bad.BackBufferCount = 9;
  EXPECT_EQ(device->Reset(&bad), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device->Reset(nullptr), D3DERR_INVALIDCALL);
  // Without an automatic depth surface this time, then with one again.
  p.EnableAutoDepthStencil = 0;
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  IDirect3DSurface9* depth = nullptr;
  EXPECT_EQ(device->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  p.EnableAutoDepthStencil = 1;
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
  depth->Release();
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  remakeBuffer();
}

TEST_F(D3D9GlResetTest, ReleasingALostDeviceAndMakingItAgainLeavesNothingBehind) {
  // The engine's way through a loss: every resource and the device go,
  // then a new device is made.
  IDirect3DSurface9* target = renderTarget(8, 8);
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, false,
                                              &depth, nullptr),
            D3D_OK);
  owned.push_back(depth);
  device->SetRenderTarget(0, target);
  device->SetDepthStencilSurface(depth);
  device->SetTexture(0, mipTexture({0xFFFFFFFFu}));
  gl::test::loseDevices();
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  for (IDirect3DUnknown* o : owned) o->Release();
  owned.clear();
  dropBuffer();
  rhwDeclaration->Release();
  rhwDeclaration = nullptr;
  litDeclaration->Release();
  litDeclaration = nullptr;
  EXPECT_EQ(device->Release(), 0u);
  device = nullptr;
  EXPECT_EQ(gl::test::currentDevice(), nullptr);
  EXPECT_EQ(gl::test::liveResourceCount(), 0);
  D3DPRESENT_PARAMETERS p = parameters(16, 16);
  ASSERT_EQ(gl->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                             &device),
            D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(pixel(3, 3), 0xFF336699u);
}

// A device holds a reference to each object bound to it and lets every
// one go when its own last reference goes: an object whose only holder is
// the device it is bound to leaves with that device.
TEST_F(D3D9GlResetTest, ADeviceReleasesEveryObjectBoundToIt) {
  const uint32_t shaderBody[2][2] = {{0xFFFE0200u, 0x0000FFFFu}, {0xFFFF0200u, 0x0000FFFFu}};
  struct Case {
    const char* name;
    // Makes the object on `d`, binds it and answers it.
    IDirect3DUnknown* (*bind)(IDirect3DDevice9* d, const uint32_t (*shaders)[2]);
  } cases[] = {
      {"vertex declaration",
       [](IDirect3DDevice9* d, const uint32_t(*)[2]) -> IDirect3DUnknown* {
         const D3DVERTEXELEMENT9 e[] = {
             {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
         IDirect3DVertexDeclaration9* o = nullptr;
         if (d->CreateVertexDeclaration(e, &o) == D3D_OK) d->SetVertexDeclaration(o);
         return o;
       }},
      {"vertex buffer",
       [](IDirect3DDevice9* d, const uint32_t(*)[2]) -> IDirect3DUnknown* {
         IDirect3DVertexBuffer9* o = nullptr;
         if (d->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &o, nullptr) == D3D_OK) {
           d->SetStreamSource(1, o, 0, 16);
         }
         return o;
       }},
      {"index buffer",
       [](IDirect3DDevice9* d, const uint32_t(*)[2]) -> IDirect3DUnknown* {
         IDirect3DIndexBuffer9* o = nullptr;
         if (d->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &o, nullptr) ==
             D3D_OK) {
           d->SetIndices(o);
         }
         return o;
       }},
      {"texture",
       [](IDirect3DDevice9* d, const uint32_t(*)[2]) -> IDirect3DUnknown* {
         IDirect3DTexture9* o = nullptr;
         if (d->CreateTexture(4, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &o, nullptr) ==
             D3D_OK) {
           d->SetTexture(3, o);
         }
         return o;
       }},
      {"vertex shader",
       [](IDirect3DDevice9* d, const uint32_t (*shaders)[2]) -> IDirect3DUnknown* {
         IDirect3DVertexShader9* o = nullptr;
         if (d->CreateVertexShader(shaders[0], &o) == D3D_OK) d->SetVertexShader(o);
         return o;
       }},
      {"pixel shader",
       [](IDirect3DDevice9* d, const uint32_t (*shaders)[2]) -> IDirect3DUnknown* {
         IDirect3DPixelShader9* o = nullptr;
         if (d->CreatePixelShader(shaders[1], &o) == D3D_OK) d->SetPixelShader(o);
         return o;
       }},
      {"render target",
       [](IDirect3DDevice9* d, const uint32_t(*)[2]) -> IDirect3DUnknown* {
         IDirect3DTexture9* t = nullptr;
         if (d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                              &t, nullptr) != D3D_OK) {
           return nullptr;
         }
         IDirect3DSurface9* o = nullptr;
         t->GetSurfaceLevel(0, &o);
         t->Release();  // the level keeps its texture
         if (o) d->SetRenderTarget(0, o);
         return o;
       }},
      {"depth surface",
       [](IDirect3DDevice9* d, const uint32_t(*)[2]) -> IDirect3DUnknown* {
         IDirect3DSurface9* o = nullptr;
         if (d->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, false,
                                          &o, nullptr) == D3D_OK) {
           d->SetDepthStencilSurface(o);
         }
         return o;
       }},
  };
  for (const Case& c : cases) {
    const int before = gl::test::liveResourceCount();
    D3DPRESENT_PARAMETERS p = parameters(16, 16);
    IDirect3DDevice9* other = nullptr;
    ASSERT_EQ(gl->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                               &p, &other),
              D3D_OK);
    const int withDevice = gl::test::liveResourceCount();
    IDirect3DUnknown* object = c.bind(other, shaderBody);
    ASSERT_NE(object, nullptr) << c.name;
    // The test's reference and the device's.
    EXPECT_EQ(d3d9::referencesOf(object), 2u) << c.name;
    EXPECT_EQ(object->Release(), 1u) << c.name;
    EXPECT_GT(gl::test::liveResourceCount(), withDevice) << c.name;
    EXPECT_EQ(other->Release(), 0u) << c.name;
    EXPECT_EQ(gl::test::liveResourceCount(), before) << c.name;
  }
}

TEST_F(D3D9GlResetTest, ScissorTestKeepsDrawsAndClearsInsideTheRectangle) {
  const RECT r{4, 2, 12, 6};
  ASSERT_EQ(device->SetScissorRect(&r), D3D_OK);
  EXPECT_EQ(device->SetScissorRect(nullptr), D3DERR_INVALIDCALL);
  RECT back;
  ASSERT_EQ(device->GetScissorRect(&back), D3D_OK);
  EXPECT_EQ(back.left, 4);
  EXPECT_EQ(back.bottom, 6);
  const uint32_t K = 0xFF000000u, G = 0xFF00FF00u, B = 0xFF0000FFu;
  // Without the test the rectangle keeps nothing out.
  begin();
  drawRect(0, 0, 16, 8, 0.5f, G);
  device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
  drawRect(0, 8, 16, 16, 0.5f, G);
  finish();
  EXPECT_EQ(pixel(0, 0), G);
  EXPECT_EQ(pixel(15, 7), G);
  EXPECT_EQ(pixel(8, 10), K);
  // A clear keeps to the rectangle while the test is on.
  const RECT low{2, 10, 6, 14};
  device->SetScissorRect(&low);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, B, 1.0f, 0), D3D_OK);
  device->SetScissorRect(&r);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  drawRect(0, 0, 16, 16, 0.5f, G);
  finish();
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      uint32_t expected = y < 8 ? G : K;
      if (x >= 2 && x < 6 && y >= 10 && y < 14) expected = B;
      if (x >= 4 && x < 12 && y >= 2 && y < 6) expected = G;
      EXPECT_EQ(pixel(x, y), expected) << x << "," << y;
    }
  }
  // A render target brings the rectangle back to its whole size.
  ASSERT_EQ(device->SetRenderTarget(0, renderTarget(8, 4)), D3D_OK);
  device->GetScissorRect(&back);
  EXPECT_EQ(back.left, 0);
  EXPECT_EQ(back.right, 8);
  EXPECT_EQ(back.bottom, 4);
}

TEST_F(D3D9GlResetTest, UpdateSurfaceAndColorFillReachTheTargetsPixels) {
  IDirect3DSurface9* target = renderTarget(4, 4);
  const RECT top{0, 0, 4, 2};
  ASSERT_EQ(device->ColorFill(target, nullptr, 0xFF000000u), D3D_OK);
  ASSERT_EQ(device->ColorFill(target, &top, 0xFF0000FFu), D3D_OK);
  const std::vector<uint32_t> texels = {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu};
  IDirect3DSurface9* source = plainSurface(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, texels);
  ASSERT_NE(source, nullptr);
  const POINT at{2, 1};
  ASSERT_EQ(device->UpdateSurface(source, nullptr, target, &at), D3D_OK);
  const RECT right{1, 0, 2, 2};
  const POINT corner{0, 2};
  ASSERT_EQ(device->UpdateSurface(source, &right, target, &corner), D3D_OK);
  const std::vector<uint32_t> p = readBack(target, 4, 4, D3DFMT_A8R8G8B8);
  ASSERT_EQ(p.size(), 16u);
  const uint32_t b = 0xFF0000FFu, k = 0xFF000000u;
  EXPECT_EQ(p, (std::vector<uint32_t>{b, b, b, b, b, b, texels[0], texels[1], texels[1], k,
                                      texels[2], texels[3], texels[3], k, k, k}));
  // Refused: the wrong pools, a rectangle beyond the surface, depth.
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
  owned.push_back(depth);
  const POINT beyond{3, 3};
  EXPECT_EQ(device->UpdateSurface(target, nullptr, target, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->UpdateSurface(source, nullptr, source, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->UpdateSurface(source, nullptr, target, &beyond), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->UpdateSurface(source, nullptr, depth, nullptr), D3DERR_INVALIDCALL);
  const RECT outside{2, 2, 5, 3};
  EXPECT_EQ(device->ColorFill(target, &outside, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->ColorFill(source, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->ColorFill(depth, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->ColorFill(surfaceOf(mipTexture({0})), nullptr, 0), D3DERR_INVALIDCALL);
  // A default-pool plain surface takes a fill, which its lock then shows,
  // but not while it is locked.
  IDirect3DSurface9* video = plainSurface(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  ASSERT_NE(video, nullptr);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(video->LockRect(&locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(device->ColorFill(video, nullptr, 0xFF123456u), D3DERR_INVALIDCALL);
  ASSERT_EQ(video->UnlockRect(), D3D_OK);
  ASSERT_EQ(device->ColorFill(video, nullptr, 0xFF123456u), D3D_OK);
  ASSERT_EQ(video->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(*static_cast<const uint32_t*>(locked.pBits), 0xFF123456u);
  ASSERT_EQ(video->UnlockRect(), D3D_OK);
  // The back buffer takes a fill, which Present shows.
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  owned.push_back(back);
  const RECT left{0, 0, 8, 16};
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->ColorFill(back, &left, 0xFFFF8000u), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(pixel(7, 15), 0xFFFF8000u);
  EXPECT_EQ(pixel(8, 0), 0xFF000000u);
}

TEST_F(D3D9GlResetTest, UpdateSurfaceCopiesWholeBlocksOfACompressedLevel) {
  // One DXT1 block of pure red (both end colours 0xF800, every index 0) in
  // system memory, copied into the lower right block of a black 8 x 8
  // default-pool texture.
  IDirect3DTexture9* source = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_SYSTEMMEM, &source, nullptr),
            D3D_OK);
  owned.push_back(source);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(source->LockRect(0, &locked, nullptr, 0), D3D_OK);
  const uint8_t red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  std::memcpy(locked.pBits, red, sizeof red);
  ASSERT_EQ(source->UnlockRect(0), D3D_OK);
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_DEFAULT, &target, nullptr),
            D3D_OK);
  owned.push_back(target);
  const POINT misaligned{2, 4};
  EXPECT_EQ(device->UpdateSurface(surfaceOf(source), nullptr, surfaceOf(target), &misaligned),
            D3DERR_INVALIDCALL);
  const POINT at{4, 4};
  ASSERT_EQ(device->UpdateSurface(surfaceOf(source), nullptr, surfaceOf(target), &at), D3D_OK);
  device->SetTexture(0, target);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  begin(0xFF0000FFu);
  drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu);
  finish();
  EXPECT_EQ(pixel(12, 12), 0xFFFF0000u);
  EXPECT_EQ(pixel(3, 12), 0xFF000000u);
  EXPECT_EQ(pixel(12, 3), 0xFF000000u);
}

TEST_F(D3D9GlResetTest, AnOperationReadingTheTextureOfAStageWithoutOneHandsOnTheDiffuse) {
  // No texture on stage 0: an operation that reads D3DTA_TEXTURE (however
  // modified) gives the current colour, here the diffuse one, in colour and
  // in alpha each on its own; one that does not read it is as usual. The
  // alpha is seen through blending over black: colour times alpha.
  const uint32_t d = 0x40FF8040u;
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x80FFFFFFu);
  const double a = 64.0 / 255.0, f = 128.0 / 255.0;
  const uint32_t diffuse = argb(1, a, a * 128 / 255, a * 64 / 255);
  const struct {
    uint32_t op, arg1, arg2, alphaOp;
    uint32_t expected;
  } cases[] = {
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, diffuse},
      // Neither added to nor multiplied by itself.
      {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, diffuse},
      {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, diffuse},
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
       diffuse},
      // The factor, by the diffuse alpha, where the colour does not read
      // the texture.
      {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, argb(1, a, a, a)},
      // The factor's alpha where the alpha operation does not read it.
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2,
       argb(1, f, f * 128 / 255, f * 64 / 255)},
  };
  for (const auto& c : cases) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2,
                                 c.alphaOp == D3DTOP_SELECTARG2 ? D3DTA_TFACTOR : D3DTA_DIFFUSE);
    begin();
    drawRect(0, 0, 16, 16, 0.5f, d);
    finish();
    EXPECT_TRUE(nearColour(pixel(8, 8), c.expected)) << c.op << " " << c.arg1 << " " << c.alphaOp;
  }
}

TEST_F(D3D9GlResetTest, MirrorOnceAndBorderWithAlphaPlaceTexelsOutsideTheUnitRange) {
  // Two texels across, black then white, point sampled. Pixel i (centre on
  // the integer) samples u = -15/16 + i / 4, row j samples v = -31/32 + j / 8:
  // no sample falls on a texel edge.
  const uint32_t K = 0xFF000000u, W = 0xFFFFFFFFu;
  device->SetTexture(0, texture(2, 1, {K, W}));
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRRORONCE);
  device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
  device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0x80FF0000u);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  // The border's alpha shows through blending over black.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  begin();
  drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu, -15.0f / 16, -31.0f / 32, 4 - 15.0f / 16,
           2 - 31.0f / 32);
  finish();
  for (int j = 0; j < 16; ++j) {
    const double v = -31.0 / 32 + j / 8.0;
    for (int i = 0; i < 16; ++i) {
      const double u = std::fabs(-15.0 / 16 + i / 4.0);
      uint32_t expected = u >= 1 || u * 2 >= 1 ? W : K;
      if (v < 0 || v >= 1) expected = argb(1, 128.0 / 255, 0, 0);
      EXPECT_TRUE(nearColour(pixel(uint32_t(i), uint32_t(j)), expected)) << i << "," << j;
    }
  }
}

TEST_F(D3D9GlResetTest, MipBiasAndLargestLevelChooseTheLevelSampled) {
  const uint32_t R = 0xFFFF0000u, G = 0xFF00FF00u, B = 0xFF0000FFu;
  device->SetTexture(0, mipTexture({R, G, B}));
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  const struct {
    uint32_t mip;
    float bias;
    uint32_t largest;
    float side;  // the quad's side in pixels: 16 is one texel a pixel
    uint32_t expected;
  } cases[] = {
      {D3DTEXF_POINT, 0.0f, 0, 16, R},  {D3DTEXF_POINT, 1.0f, 0, 16, G},
      {D3DTEXF_POINT, 2.0f, 0, 16, B},  {D3DTEXF_POINT, 0.0f, 2, 16, B},
      {D3DTEXF_POINT, 0.0f, 0, 8, G},   {D3DTEXF_POINT, -1.0f, 0, 8, R},
      {D3DTEXF_NONE, 0.0f, 0, 8, R},    {D3DTEXF_POINT, 0.0f, 0, 4, B},
  };
  for (const auto& c : cases) {
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mip);
    device->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, bits(c.bias));
    device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, c.largest);
    begin();
    drawRect(0, 0, c.side, c.side, 0.5f, 0xFFFFFFFFu);
    finish();
    EXPECT_EQ(pixel(1, 1), c.expected)
        << "mip " << c.mip << " bias " << c.bias << " largest " << c.largest << " side " << c.side;
  }
}

TEST_F(D3D9GlResetTest, MagnifyingFiltersInterpolateBetweenTexels) {
  // Two texels, black then white, clamped, over 16 pixels. Pixel centres
  // lie on integer positions, so pixel i samples u = i / 16, texel
  // coordinate i / 8 - 0.5 from the first texel's centre: a linear filter
  // takes that as the white weight, a point filter the texel it falls in.
  // An anisotropic magnifying filter is a linear one.
  device->SetTexture(0, texture(2, 1, {0xFF000000u, 0xFFFFFFFFu}));
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 4);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  for (uint32_t filter : {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC}) {
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    device->SetSamplerState(0, D3DSAMP_MINFILTER,
                            filter == D3DTEXF_ANISOTROPIC ? D3DTEXF_LINEAR : filter);
    begin();
    drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu);
    finish();
    for (int i = 0; i < 16; ++i) {
      const double x = i / 8.0 - 0.5;
      double w = x < 0 ? 0 : x > 1 ? 1 : x;
      if (filter == D3DTEXF_POINT) w = i < 8 ? 0 : 1;
      EXPECT_TRUE(nearColour(pixel(uint32_t(i), 3), argb(1, w, w, w)))
          << "filter " << filter << " pixel " << i;
    }
  }
}

// A device made with the driver's anisotropic filter trusted: the quads
// below are small enough for a driver whose filter walks the whole
// footprint.
class D3D9GlAnisotropyTest : public D3D9GlResetTest {
 protected:
  void SetUp() override {
    gl::test::trustAnisotropy(true);
    D3D9GlResetTest::SetUp();
  }
  void TearDown() override {
    D3D9GlResetTest::TearDown();
    gl::test::trustAnisotropy(false);
  }
};

TEST_F(D3D9GlAnisotropyTest, AnisotropicMinificationTakesTheLevelOfTheShorterAxis) {
  // A 16 x 16 texture on a quad 8 wide and 16 high: two texels a pixel
  // across, one down. An isotropic filter takes the level of the longer
  // step (level 1); an anisotropic one of ratio 2 or more the level of the
  // shorter (level 0).
  const uint32_t R = 0xFFFF0000u, G = 0xFF00FF00u;
  device->SetTexture(0, mipTexture({R, G}));
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  const struct {
    uint32_t minFilter, anisotropy, expected;
  } cases[] = {{D3DTEXF_LINEAR, 4, G}, {D3DTEXF_ANISOTROPIC, 1, G}, {D3DTEXF_ANISOTROPIC, 4, R}};
  for (const auto& c : cases) {
    device->SetSamplerState(0, D3DSAMP_MINFILTER, c.minFilter);
    device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, c.anisotropy);
    begin();
    drawRect(0, 0, 8, 16, 0.5f, 0xFFFFFFFFu);
    finish();
    EXPECT_EQ(pixel(3, 8), c.expected) << c.minFilter << " " << c.anisotropy;
  }
}

TEST_F(D3D9GlResetTest, InputTheDeviceCannotHonourIsRefusedAndReportedOnce) {
  EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(9999), 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(9999), 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAOP, 99), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(device->SetSamplerState(0, D3DSAMP_ADDRESSU, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetSamplerState(0, D3DSAMP_MINFILTER, 42), D3DERR_INVALIDCALL);
  D3DVIEWPORT9 wide;
  wide.Width = 17;
  wide.Height = 16;
  EXPECT_EQ(device->SetViewport(&wide), D3DERR_INVALIDCALL);
  D3DMATRIX m{};
  EXPECT_EQ(device->SetTransform(D3DTRANSFORMSTATETYPE(300), &m), D3DERR_INVALIDCALL);
  EXPECT_TRUE(reported("viewport that leaves its render target"));
  EXPECT_TRUE(reported("transform 300 is not kept"));
  // Formats and kinds of surface the device does not make.
  IDirect3DSurface9* s = nullptr;
  EXPECT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_P8, D3DPOOL_SYSTEMMEM, &s, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreateDepthStencilSurface(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, false,
                                              &s, nullptr),
            D3DERR_INVALIDCALL);
  IDirect3DTexture9* t = nullptr;
  EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                  D3DPOOL_MANAGED, &t, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_TRUE(reported("plain surfaces of format"));
  EXPECT_TRUE(reported("depth surfaces of format"));
  EXPECT_TRUE(reported("render-target textures of format"));
  // The refused operation did not take the stage's place.
  EXPECT_EQ(static_cast<gl::Device9*>(device)->state().stageState(0, D3DTSS_COLOROP),
            uint32_t(D3DTOP_MODULATE));
  // A draw that reads past the end of its vertex buffer (4096 bytes hold
  // 146 of the fixture's vertices), or before its start.
  const RhwVertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                          {16, 0, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                          {0, 16, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                          {16, 16, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
  begin();
  drawStrip(v, rhwDeclaration);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 140, 3), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 140, 2), D3D_OK);
  IDirect3DIndexBuffer9* indices = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
            D3D_OK);
  owned.push_back(indices);
  device->SetIndices(indices);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -5, 0, 4, 0, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 200, 0, 4, 0, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  finish();
  int unknownState = 0, pastEnd = 0;
  for (const std::string& r : reports) {
    unknownState += r.find("render state 9999") != std::string::npos;
    pastEnd += r.find("past the end of a vertex buffer") != std::string::npos;
  }
  EXPECT_EQ(unknownState, 1);
  EXPECT_EQ(pastEnd, 1);
  EXPECT_TRUE(reported("texture-stage operation 22"));
  EXPECT_TRUE(reported("before the start of its streams"));
}

TEST_F(D3D9GlResetTest, GlErrorAfterACallIsReportedWithItsName) {
#ifdef NDEBUG
  GTEST_SKIP() << "GL errors are looked for in debug builds only";
#else
  glBindTexture(GL_TEXTURE_2D, 0x7FFFFFF0u);  // a name never made
  gl::checkError("probe call");
  EXPECT_TRUE(reported("after probe call"));
#endif
}

}  // namespace
