// A fixture for the OpenGL Direct3D device: a device with a small windowed
// back buffer on the headless context, vertices of pre-transformed and
// untransformed quads, textures filled from texel lists, and the pixels of
// the front image after a Present. Expected pixels in the tests are worked
// out from Direct3D 9's rules: pixel centres on integer coordinates, the
// top-left fill rule, the texture-stage and lighting formulas.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_gl/gl_device.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/support/colour_expect.h"

// One pre-transformed vertex with a colour and one coordinate set.
struct RhwVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};

// One untransformed vertex with a normal, a colour and one coordinate set.
struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u, v;
};

class D3D9GlTest : public D3D9Test {
 protected:
  void SetUp() override {
    D3D9Test::SetUp();
    // Shader programs as the test asks, whatever the environment says.
    platform::test::d3d9Script().openGLShaders = shaderPrograms;
    std::string why;
    gl = platform::gl::createDirect3D9(&why);
    ASSERT_TRUE(why.empty()) << "no OpenGL context: " << why;
    auto p = windowed(kWidth, kHeight);
    p.BackBufferFormat = backBufferFormat;
    p.AutoDepthStencilFormat = platform::D3DFMT_D24S8;
    ASSERT_EQ(gl->CreateDevice(0, platform::D3DDEVTYPE_HAL, window,
                               platform::D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              platform::D3D_OK);
    const platform::D3DVERTEXELEMENT9 rhw[] = {
        {0, 0, platform::D3DDECLTYPE_FLOAT4, 0, platform::D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, platform::D3DDECLTYPE_D3DCOLOR, 0, platform::D3DDECLUSAGE_COLOR, 0},
        {0, 20, platform::D3DDECLTYPE_FLOAT2, 0, platform::D3DDECLUSAGE_TEXCOORD, 0},
        platform::D3DDECL_END()};
    ASSERT_EQ(device->CreateVertexDeclaration(rhw, &rhwDeclaration), platform::D3D_OK);
    const platform::D3DVERTEXELEMENT9 lit[] = {
        {0, 0, platform::D3DDECLTYPE_FLOAT3, 0, platform::D3DDECLUSAGE_POSITION, 0},
        {0, 12, platform::D3DDECLTYPE_FLOAT3, 0, platform::D3DDECLUSAGE_NORMAL, 0},
        {0, 24, platform::D3DDECLTYPE_D3DCOLOR, 0, platform::D3DDECLUSAGE_COLOR, 0},
        {0, 28, platform::D3DDECLTYPE_FLOAT2, 0, platform::D3DDECLUSAGE_TEXCOORD, 0},
        platform::D3DDECL_END()};
    ASSERT_EQ(device->CreateVertexDeclaration(lit, &litDeclaration), platform::D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(4096, platform::D3DUSAGE_DYNAMIC, 0,
                                         platform::D3DPOOL_DEFAULT, &buffer, nullptr),
              platform::D3D_OK);
    // Fixed-function defaults for flat colours: no lighting, no culling.
    device->SetRenderState(platform::D3DRS_LIGHTING, 0);
    device->SetRenderState(platform::D3DRS_CULLMODE, platform::D3DCULL_NONE);
    device->SetRenderState(platform::D3DRS_ZENABLE, 0);
  }

  // Resets the device to the fixture's back buffer (with `swapEffect`):
  // the default-pool buffer is let go first, as a reset asks, and made
  // again after it, with the fixture's flat-colour states. D3D_OK or why
  // the reset was refused (the device then has no buffer).
  platform::HRESULT resetDevice(platform::D3DSWAPEFFECT swapEffect = platform::D3DSWAPEFFECT_DISCARD) {
    if (buffer) buffer->Release();
    buffer = nullptr;
    platform::D3DPRESENT_PARAMETERS p = windowed(kWidth, kHeight);
    p.BackBufferFormat = backBufferFormat;
    p.AutoDepthStencilFormat = platform::D3DFMT_D24S8;
    p.SwapEffect = swapEffect;
    const platform::HRESULT r = device->Reset(&p);
    if (r != platform::D3D_OK) return r;
    EXPECT_EQ(device->CreateVertexBuffer(4096, platform::D3DUSAGE_DYNAMIC, 0,
                                         platform::D3DPOOL_DEFAULT, &buffer, nullptr),
              platform::D3D_OK);
    device->SetRenderState(platform::D3DRS_LIGHTING, 0);
    device->SetRenderState(platform::D3DRS_CULLMODE, platform::D3DCULL_NONE);
    device->SetRenderState(platform::D3DRS_ZENABLE, 0);
    return r;
  }

  void TearDown() override {
    for (platform::IDirect3DUnknown* o : owned) o->Release();
    if (buffer) buffer->Release();
    if (rhwDeclaration) rhwDeclaration->Release();
    if (litDeclaration) litDeclaration->Release();
    if (device) {
      EXPECT_EQ(device->Release(), 0u);
    }
    if (gl) gl->Release();
    D3D9Test::TearDown();
  }

  // Draws a strip of four vertices from `vertices`.
  template <typename V>
  void drawStrip(const V* vertices, platform::IDirect3DVertexDeclaration9* declaration) {
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 4 * sizeof(V), &data, platform::D3DLOCK_DISCARD), platform::D3D_OK);
    std::memcpy(data, vertices, 4 * sizeof(V));
    ASSERT_EQ(buffer->Unlock(), platform::D3D_OK);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, buffer, 0, sizeof(V));
    ASSERT_EQ(device->DrawPrimitive(platform::D3DPT_TRIANGLESTRIP, 0, 2), platform::D3D_OK);
  }

  // A pre-transformed quad over [x1, x2) x [y1, y2) with u, v from 0 to 1
  // (or the given range).
  void drawRect(float x1, float y1, float x2, float y2, float z, uint32_t colour, float u1 = 0,
                float v1 = 0, float u2 = 1, float v2 = 1) {
    const RhwVertex v[4] = {{x1, y1, z, 1, colour, u1, v1},
                            {x2, y1, z, 1, colour, u2, v1},
                            {x1, y2, z, 1, colour, u1, v2},
                            {x2, y2, z, 1, colour, u2, v2}};
    drawStrip(v, rhwDeclaration);
  }

  // A quad of untransformed vertices at depth z covering clip space, facing
  // the camera with the normal given.
  void drawLitQuad(float z, float nx, float ny, float nz, uint32_t colour) {
    const LitVertex v[4] = {{-1, 1, z, nx, ny, nz, colour, 0, 0},
                            {1, 1, z, nx, ny, nz, colour, 1, 0},
                            {-1, -1, z, nx, ny, nz, colour, 0, 1},
                            {1, -1, z, nx, ny, nz, colour, 1, 1}};
    drawStrip(v, litDeclaration);
  }

  // A texture of `width` x `height` A8R8G8B8 texels, rows from the top.
  platform::IDirect3DTexture9* texture(uint32_t width, uint32_t height,
                                       const std::vector<uint32_t>& texels) {
    platform::IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(width, height, 1, 0, platform::D3DFMT_A8R8G8B8,
                                    platform::D3DPOOL_MANAGED, &t, nullptr),
              platform::D3D_OK);
    platform::D3DLOCKED_RECT locked;
    EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), platform::D3D_OK);
    for (uint32_t y = 0; y < height; ++y) {
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * width],
                  width * 4);
    }
    EXPECT_EQ(t->UnlockRect(0), platform::D3D_OK);
    owned.push_back(t);
    return t;
  }

  // An offscreen plain surface of 32-bit pixels, kept for the test, with
  // `texels` (rows from the top) written into it when there are any; null
  // when refused.
  platform::IDirect3DSurface9* plainSurface(uint32_t width, uint32_t height,
                                            platform::D3DFORMAT format, platform::D3DPOOL pool,
                                            const std::vector<uint32_t>& texels = {}) {
    platform::IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(width, height, format, pool, &s, nullptr),
              platform::D3D_OK);
    if (!s) return nullptr;
    owned.push_back(s);
    if (texels.empty()) return s;
    platform::D3DLOCKED_RECT locked;
    EXPECT_EQ(s->LockRect(&locked, nullptr, 0), platform::D3D_OK);
    for (uint32_t y = 0; y < height; ++y) {
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * width],
                  width * 4);
    }
    EXPECT_EQ(s->UnlockRect(), platform::D3D_OK);
    return s;
  }

  void begin(uint32_t clear = 0xFF000000u) {
    ASSERT_EQ(device->Clear(0, nullptr, platform::D3DCLEAR_TARGET | platform::D3DCLEAR_ZBUFFER,
                            clear, 1.0f, 0),
              platform::D3D_OK);
    ASSERT_EQ(device->BeginScene(), platform::D3D_OK);
  }

  // Ends the scene, presents and answers the front image's pixel.
  void finish() {
    ASSERT_EQ(device->EndScene(), platform::D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), platform::D3D_OK);
  }

  // A render target's pixels read back through a system-memory copy of
  // `format` (rows top first, 32 bits a pixel as the copy holds them);
  // empty when a step is refused.
  std::vector<uint32_t> readBack(platform::IDirect3DSurface9* target, uint32_t width,
                                 uint32_t height, platform::D3DFORMAT format) {
    platform::IDirect3DSurface9* copy = nullptr;
    if (device->CreateOffscreenPlainSurface(width, height, format, platform::D3DPOOL_SYSTEMMEM,
                                            &copy, nullptr) != platform::D3D_OK) {
      return {};
    }
    owned.push_back(copy);
    platform::D3DLOCKED_RECT locked;
    if (device->GetRenderTargetData(target, copy) != platform::D3D_OK ||
        copy->LockRect(&locked, nullptr, platform::D3DLOCK_READONLY) != platform::D3D_OK) {
      return {};
    }
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
      std::memcpy(pixels.data() + size_t(y) * width,
                  static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, width * 4);
    }
    return copy->UnlockRect() == platform::D3D_OK ? pixels : std::vector<uint32_t>();
  }

  uint32_t pixel(uint32_t x, uint32_t y) const {
    auto* d = static_cast<platform::gl::Device9*>(device);
    return d->frontImage()[size_t(y) * d->frontWidth() + x];
  }

  // Whether the device runs shader programs, and its back buffer's format
  // (set before SetUp).
  int shaderPrograms = 0;
  platform::D3DFORMAT backBufferFormat = platform::D3DFMT_X8R8G8B8;
  static constexpr uint32_t kWidth = 16;
  static constexpr uint32_t kHeight = 16;
  platform::IDirect3D9* gl = nullptr;
  platform::IDirect3DDevice9* device = nullptr;
  platform::IDirect3DVertexDeclaration9* rhwDeclaration = nullptr;
  platform::IDirect3DVertexDeclaration9* litDeclaration = nullptr;
  platform::IDirect3DVertexBuffer9* buffer = nullptr;
  std::vector<platform::IDirect3DUnknown*> owned;
};
