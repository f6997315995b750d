// The fixed-function diffuse pass drawn through the OpenGL device, read as
// pixels. The draws come right after the interface's movies, which leave an
// additive blend without depth writes and no depth test in the material
// state; every element must still draw with its own blend and the depth
// test. Each expected pixel is worked out from Direct3D 9's rules: stage 0
// MODULATE2X of the texel and the texture factor (half the ambient colour
// packed into bytes, the opacity as its alpha), clamped; LESSEQUAL against
// the depth the nearer quad wrote; the blend SRCALPHA, INVSRCALPHA of a
// blended material over what lies below.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9_gl/gl_device.h"
#include "render/dx_texture_handler.h"
#include "render/element_passes.h"
#include "render/material_instance.h"
#include "render/material_state_block.h"
#include "render/model_element_instance.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "render/video_settings.h"
#include "tests/render/video_fixture.h"

using namespace platform;

namespace {

// A texture of the texture manager on the OpenGL device, one colour.
class SolidTexture : public DXTextureHandler {
 public:
  IDirect3DBaseTexture9* deviceTexture() const override { return texture; }
  IDirect3DTexture9* texture = nullptr;
};

struct QuadVertex {
  float x, y, z, u, v;
};

// An element that is one quad in clip space (the transforms are identity),
// set up for the fixed-function draw as a model element is: its world
// transform, no lights, lighting off.
class QuadElement : public ModelElementInstance {
 public:
  int32_t boneCount(int32_t) const override { return 0; }
  int32_t lightCount() const override { return 0; }
  uint32_t lightFlags(int32_t) const override { return 0; }
  bool render(ObjectContext*, MaterialInstance&, int32_t, ShaderProgram*, ShaderProgram*, int32_t,
              int32_t, int32_t) override {
    return false;
  }
  void setupFfpLights(ObjectContext*, MaterialInstance&, int32_t, bool noLighting,
                      int32_t) override {
    RenderStateCache& cache = *g_renderCore->stateCache;
    D3DMATRIX identity = {};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    cache.setTransform(D3DTS_WORLD, identity);
    for (int slot = 0; slot < 8; ++slot) cache.enableLight(slot, false);
    cache.setRenderState(D3DRS_LIGHTING, noLighting ? 0u : 1u);
  }
  bool drawPart(ObjectContext*, MaterialInstance&, int32_t, int32_t, int32_t) override {
    g_renderCore->commitDrawState(false);
    IDirect3DDevice9* device = g_video->device.d3dDevice;
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, vertices, 0, sizeof(QuadVertex));
    return SUCCEEDED(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2));
  }
  bool attachmentWorldTransform(Matrix34& transform, ObjectContext*) override {
    transform = Matrix34(1.0f);
    return true;
  }

  IDirect3DVertexDeclaration9* declaration = nullptr;
  IDirect3DVertexBuffer9* vertices = nullptr;
};

struct Rgb {
  int r, g, b;
};

class FfpPassGlTest : public VideoTest {
 protected:
  FfpPassGlTest() { setDefaultD3D9Backend(D3D9Backend::kOpenGL); }
  ~FfpPassGlTest() override { setDefaultD3D9Backend(D3D9Backend::kSoftware); }

  void SetUp() override {
    makeVideo(false);
    video->profile().details = kDetailsMinimum;
    ASSERT_TRUE(video->detectDesktop());
    ASSERT_TRUE(core.initialize(1, 0));
    ASSERT_EQ(D3D9Backend::kOpenGL, madeD3D9Backend());
    device = video->device.d3dDevice;
    ASSERT_NE(nullptr, device);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    ASSERT_EQ(D3D_OK, device->CreateVertexDeclaration(elements, &declaration));
  }

  void TearDown() override {
    for (QuadElement& e : quads) {
      if (e.vertices) e.vertices->Release();
    }
    for (SolidTexture& t : textures) {
      if (t.texture) t.texture->Release();
    }
    for (MaterialInstance& m : materials) m.slots[MaterialInstance::kDiffuse].mainHandler = nullptr;
    if (declaration) declaration->Release();
    video->releaseDevice();
  }

  // A quad from (x0, y0) to (x1, y1) in clip space at depth z.
  void addQuad(float x0, float y0, float x1, float y1, float z) {
    quads.emplace_back();
    QuadElement& e = quads.back();
    e.declaration = declaration;
    const QuadVertex v[6] = {{x0, y1, z, 0, 0}, {x1, y1, z, 1, 0}, {x0, y0, z, 0, 1},
                             {x0, y0, z, 0, 1}, {x1, y1, z, 1, 0}, {x1, y0, z, 1, 1}};
    ASSERT_EQ(D3D_OK, device->CreateVertexBuffer(sizeof v, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                                 &e.vertices, nullptr));
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, e.vertices->Lock(0, 0, &data, 0));
    std::memcpy(data, v, sizeof v);
    e.vertices->Unlock();
  }

  // A diffuse material (type 3) whose texture is one colour.
  void addMaterial(D3DCOLOR texel, const ARGBColor& ambient, float opacity, int32_t blend) {
    textures.emplace_back();
    SolidTexture& t = textures.back();
    ASSERT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                            &t.texture, nullptr));
    D3DLOCKED_RECT rect;
    ASSERT_EQ(D3D_OK, t.texture->LockRect(0, &rect, nullptr, 0));
    for (int y = 0; y < 4; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch);
      for (int x = 0; x < 4; ++x) row[x] = texel;
    }
    t.texture->UnlockRect(0);
    t.width = t.height = 4;
    materials.emplace_back();
    MaterialInstance& m = materials.back();
    m.header.type = 3;
    m.ambientColor = ambient;
    m.opacity = opacity;
    m.blendMode = blend;
    m.alphaTestMode = MaterialStateBlock::kAlphaOff;
    m.slots[MaterialInstance::kDiffuse].set(0, "solid", 1, 1, 0);
    m.slots[MaterialInstance::kDiffuse].mainHandler = &t;
  }

  // The states the interface's movies leave behind them.
  void leaveMovieStates() {
    MaterialStateBlock& block = core.shaderManager->materialState();
    block.setBlend(7);
    block.setDepthFunction(1);
    block.setCull(MaterialStateBlock::kCullNone);
    block.apply(*core.stateCache);
    core.stateCache->flush();
  }

  bool drawQuad(size_t quad, size_t material) {
    ElementPassArgs args;
    args.material = &materials[material];
    args.element = &quads[quad];
    return renderElementFfpDiffuse(args);
  }

  // The front image after the frame is presented.
  Rgb pixel(double fx, double fy) const {
    const auto* gl = static_cast<gl::Device9*>(device);
    const uint32_t x = uint32_t(fx * gl->frontWidth()), y = uint32_t(fy * gl->frontHeight());
    const uint32_t v = gl->frontImage()[size_t(y) * gl->frontWidth() + x];
    return Rgb{int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
  }

  IDirect3DDevice9* device = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  std::deque<QuadElement> quads;
  std::deque<SolidTexture> textures;
  std::deque<MaterialInstance> materials;
};

// D3D's stage 0 MODULATE2X of a texel byte and a factor byte, as a byte.
int modulate2x(int texel, int factor) {
  return int(std::lround(std::fmin(1.0, 2.0 * texel / 255.0 * factor / 255.0) * 255.0));
}

}  // namespace

TEST_F(FfpPassGlTest, ElementsDrawWithTheirOwnBlendAndTheDepthTestAfterTheMoviesStates) {
  // A nearer opaque quad over the left three quarters, a farther opaque
  // quad over everything drawn after it, and a half-transparent quad
  // between them over the top half, drawn last.
  addQuad(-1.0f, -1.0f, 0.5f, 1.0f, 0.25f);
  addQuad(-1.0f, -1.0f, 1.0f, 1.0f, 0.75f);
  addQuad(-1.0f, 0.0f, 1.0f, 1.0f, 0.5f);
  // Texture factors: half of (1, 0.5, 0.75) is bytes (127, 63, 95); half of
  // (0.8, 1, 0.4) is (102, 127, 51); half of (2, 0, 1) is (255, 0, 127),
  // with the opacity 0.5 as alpha byte 127.
  addMaterial(0xFFC86428, ARGBColor(1.0f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
  addMaterial(0xFF3CB4F0, ARGBColor(0.8f, 1.0f, 0.4f, 1.0f), 1.0f, 0);
  addMaterial(0xFFFFFFFF, ARGBColor(2.0f, 0.0f, 1.0f, 1.0f), 0.5f, 2);
  ASSERT_EQ(D3D_OK, device->BeginScene());
  ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF283C50,
                                  1.0f, 0));
  leaveMovieStates();
  EXPECT_TRUE(drawQuad(0, 0));
  EXPECT_TRUE(drawQuad(1, 1));
  leaveMovieStates();
  EXPECT_TRUE(drawQuad(2, 2));
  ASSERT_EQ(D3D_OK, device->EndScene());
  ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));

  const Rgb nearColour{modulate2x(0xC8, 127), modulate2x(0x64, 63), modulate2x(0x28, 95)};
  const Rgb farColour{modulate2x(0x3C, 102), modulate2x(0xB4, 127), modulate2x(0xF0, 51)};
  // The blended quad's colour (255, 0, 254) at alpha 127 / 255 over the
  // far quad's bytes.
  const double a = 127.0 / 255.0;
  const auto over = [a](int source, int below) {
    return int(std::lround((source / 255.0 * a + below / 255.0 * (1.0 - a)) * 255.0));
  };
  const Rgb blended{over(255, farColour.r), over(0, farColour.g),
                    over(modulate2x(255, 127), farColour.b)};
  const struct {
    const char* what;
    double x, y;
    Rgb colour;
  } probes[] = {
      {"near quad, below", 0.3, 0.75, nearColour},
      {"near quad, in front of the blended one", 0.3, 0.25, nearColour},
      {"far quad, below", 0.9, 0.75, farColour},
      {"blended quad over the far one", 0.9, 0.25, blended},
  };
  for (const auto& p : probes) {
    const Rgb c = pixel(p.x, p.y);
    EXPECT_NEAR(p.colour.r, c.r, 1) << p.what;
    EXPECT_NEAR(p.colour.g, c.g, 1) << p.what;
    EXPECT_NEAR(p.colour.b, c.b, 1) << p.what;
  }
}
