// The sample's soft-shadow programs on the OpenGL device: a caster box is
// drawn into its cell of an A8 atlas by VS_SHADOWD / PS_SHADOWD with the
// record's projection (as the soft shadows compute it), then a lit ground
// is drawn once more by VS_SHADOWCAST / PS_SHADOWCAST with the constants
// the receive pass sets. The ground darkens where the light projects the
// box and nowhere else.
#include <cmath>

#include "core/matrix34.h"
#include "render/element_passes.h"
#include "render/element_scene_services.h"
#include "tests/tools/sample_shader_fixture.h"
#include "world/shadow_caster.h"
#include "world/soft_shadows_world.h"

using namespace platform;

namespace {

struct PositionUv {
  float x, y, z;
  float u, v;
};

struct PositionNormal {
  float x, y, z;
  float nx, ny, nz;
};

// The caster: a box over x -0.25..0.25, y 0.5..1, z 0..0.5.
constexpr float kBoxMin[3] = {-0.25f, 0.5f, 0.0f};
constexpr float kBoxMax[3] = {0.25f, 1.0f, 0.5f};

std::vector<PositionUv> boxTriangles() {
  std::vector<PositionUv> out;
  auto corner = [](int i) {
    return PositionUv{i & 1 ? kBoxMax[0] : kBoxMin[0], i & 2 ? kBoxMax[1] : kBoxMin[1],
                      i & 4 ? kBoxMax[2] : kBoxMin[2], 0.5f, 0.5f};
  };
  // Each face by its four corners (bit 0 x, bit 1 y, bit 2 z).
  const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 4, 5},
                           {2, 3, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}};
  for (const auto& f : faces) {
    for (int i : {f[0], f[1], f[2], f[1], f[3], f[2]}) out.push_back(corner(i));
  }
  return out;
}

// The box's bounds in a space (world to that space).
bool boxBounds(const Matrix34& toSpace, Vector3& min, Vector3& max) {
  for (int i = 0; i < 8; ++i) {
    Vector3 p(i & 1 ? kBoxMax[0] : kBoxMin[0], i & 2 ? kBoxMax[1] : kBoxMin[1],
              i & 4 ? kBoxMax[2] : kBoxMin[2]);
    toSpace.transformPoint(p);
    if (i == 0) {
      min = max = p;
      continue;
    }
    min = Vector3(std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z));
    max = Vector3(std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z));
  }
  return true;
}

D3DMATRIX identity() { return platform::identityMatrix(); }

// The camera straight above the ground: world (x, y, z) to clip (x, z),
// so pixel (px, py) of the 16 x 16 frame shows x = px / 8 - 1, z = 1 - py / 8.
D3DMATRIX topDown() {
  return {{{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5f, 1}}};
}

class SampleShadowTest : public SampleShaderTest {
 protected:
  void SetUp() override {
    SampleShaderTest::SetUp();
    if (HasFatalFailure()) return;
    const D3DVERTEXELEMENT9 uv[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    ASSERT_EQ(device->CreateVertexDeclaration(uv, &uvDeclaration), D3D_OK);
    owned.push_back(uvDeclaration);
    const D3DVERTEXELEMENT9 normal[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
        D3DDECL_END()};
    ASSERT_EQ(device->CreateVertexDeclaration(normal, &normalDeclaration), D3D_OK);
    owned.push_back(normalDeclaration);
  }

  // The atlas: a 32 x 32 A8 target; the record's cell is its top right
  // quarter.
  void drawAtlas(ShadowRecord& record) {
    ASSERT_EQ(device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8, D3DPOOL_DEFAULT,
                                    &atlas, nullptr),
              D3D_OK);
    owned.push_back(atlas);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(atlas->GetSurfaceLevel(0, &surface), D3D_OK);
    owned.push_back(surface);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    // The atlas is drawn without depth, as the shadow targets are.
    ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    useVertex("shadowd.vsh", {});
    usePixel("shadowd.psh", {});
    // As the caster pass sets them: the caster's world (here the identity)
    // times the record's projection, and (2, 2, 2, 2) on a white map.
    setMatrix(vertexProgram, "mWorldViewProjection", record.projection);
    setVector(vertexProgram, "vTT0", 1, 1, 0, 0);
    setVector(pixelProgram, "vColorAmbient", 2, 2, 2, 2);
    device->SetTexture(sampler(pixelProgram, "sDiffuseMap"), texture(1, 1, {0xFFFFFFFFu}));
    drawTriangles(boxTriangles(), uvDeclaration);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
    back->Release();
    depth->Release();
  }

  struct Receive {
    Vector3 towards;          // the light's direction
    float normalY = 1;        // the ground's normal (0, normalY, 0)
    ShadowAnchorLight light;  // a, n, g and colour
  };

  // The record of the box lit along `towards`, in the atlas's top right
  // cell, at intensity 0.25.
  ShadowRecord record(const Vector3& towards) {
    ShadowRecord r;
    r.cellLeft = 0.5f;
    r.cellTop = 0.0f;
    r.cellWidth = 0.5f;
    r.cellHeight = 0.5f;
    r.intensity = 0.25f;
    computeShadowProjection(r, Vector3(0, 0.75f, 0.25f), towards, boxBounds, Vector3(1, 1, 1),
                            0.0f);
    return r;
  }

  // Draws the ground (x, z in -1..1 at y 0, grey) with the record laid over
  // it, the constants as the receive pass sets them.
  void drawReceiver(const ShadowRecord& r, const Receive& c) {
    SceneShadowRecord s;
    s.lightDirection = r.direction;
    s.objectLightPosition = r.eye;
    s.projection = r.projection;
    s.e = r.depthRange;
    s.o = r.cellLeft;
    s.h0 = r.cellTop;
    s.w = r.cellWidth;
    s.h1 = r.cellHeight;
    s.s = r.intensity;
    begin(kGround);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    useVertex("shadowcast.vsh", {{"BONES", "4"}});
    usePixel("shadowcast.psh", {});
    setMatrix(vertexProgram, "mWorld", identity());
    setMatrix(vertexProgram, "mViewProjection", topDown());
    setMatrix(vertexProgram, "mShadow", shadowReceiveMatrix(s));
    setVector(vertexProgram, "vTT1", kShadowOffset);
    setVector(vertexProgram, "vTT2", 0);
    setVector(pixelProgram, "vLightDirection", s.lightDirection.x, s.lightDirection.y,
              s.lightDirection.z, 1);
    setVector(pixelProgram, "vObjectSpaceLightPos", s.objectLightPosition.x,
              s.objectLightPosition.y, s.objectLightPosition.z, 1);
    const float k = std::pow(c.light.g + s.e, c.light.n);
    setVector(pixelProgram, "vTT1", s.s * c.light.a * 2, c.light.n, 1 / k);
    setVector(pixelProgram, "vTT0", s.w, s.h1, s.o, -(s.h0 - 1 + s.h1));
    setVector(pixelProgram, "vColorAmbient", c.light.colour.r, c.light.colour.g,
              c.light.colour.b, 1);
    const uint32_t stage = sampler(pixelProgram, "sDiffuseMap");
    device->SetTexture(stage, atlas);
    device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    const float n = c.normalY;
    drawTriangles(std::vector<PositionNormal>{{-1, 0, -1, 0, n, 0},
                                              {-1, 0, 1, 0, n, 0},
                                              {1, 0, -1, 0, n, 0},
                                              {1, 0, -1, 0, n, 0},
                                              {-1, 0, 1, 0, n, 0},
                                              {1, 0, 1, 0, n, 0}},
                  normalDeclaration);
    finish();
  }

  // The ground's pixel at world x, z.
  uint32_t groundPixel(float x, float z) {
    return pixel(uint32_t((x + 1) * 8), uint32_t((1 - z) * 8));
  }

  static constexpr uint32_t kGround = 0xFF808080u;
  static constexpr float kShadowOffset = 0.007f;
  IDirect3DTexture9* atlas = nullptr;
  IDirect3DVertexDeclaration9* uvDeclaration = nullptr;
  IDirect3DVertexDeclaration9* normalDeclaration = nullptr;
};

// The grey ground (128) under a shadow of alpha a of colour c.
uint32_t shaded(double alpha, double r = 0, double g = 0, double b = 0) {
  const double grey = 128.0 / 255.0;
  return argb(1, r * alpha + grey * (1 - alpha), g * alpha + grey * (1 - alpha),
              b * alpha + grey * (1 - alpha));
}

TEST_F(SampleShadowTest, TheBoxDrawsItsCoverIntoItsCellAlone) {
  ShadowRecord r = record(Vector3(0, -1, 0));
  drawAtlas(r);
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(atlas->GetSurfaceLevel(0, &surface), D3D_OK);
  IDirect3DSurface9* copy = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8, D3DPOOL_SYSTEMMEM, &copy,
                                                nullptr),
            D3D_OK);
  ASSERT_EQ(device->GetRenderTargetData(surface, copy), D3D_OK);
  surface->Release();
  D3DLOCKED_RECT locked;
  ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  auto alphaAt = [&](int x, int y) {
    return int(static_cast<const uint8_t*>(locked.pBits)[y * locked.Pitch + x]);
  };
  // The cell's clip rectangle, x from 2 left - 1 = 0 to 1 and y from
  // 2 top - 1 = -1 to 0, is the target's bottom right quarter (rows count
  // downwards). The box, half sizes 0.25 across a view of half size
  // s = 0.8 sqrt(0.5 * 0.5 + 0.5 * 0.5) = 0.566, covers its middle, texels
  // 24 -+ 3.5 of its 16.
  EXPECT_EQ(255, alphaAt(24, 24));
  EXPECT_EQ(0, alphaAt(17, 24));   // the cell's left edge: beyond the box
  EXPECT_EQ(0, alphaAt(24, 8));    // the cell above: untouched
  EXPECT_EQ(0, alphaAt(8, 24));    // the cell to the left: untouched
  copy->UnlockRect();
  copy->Release();
}

TEST_F(SampleShadowTest, TheGroundDarkensWhereTheLightProjectsTheBox) {
  struct Case {
    const char* what;
    Vector3 towards;
    float normalY;
    // Points of the ground in shadow and in light.
    std::vector<std::pair<float, float>> shadowed, lit;
  };
  const Case cases[] = {
      // Straight down: right under the box (x -0.25..0.25, z 0..0.5); its
      // mirror images across x and z are lit.
      {"overhead", Vector3(0, -1, 0), 1, {{0, 0.25f}, {0.125f, 0.125f}},
       {{0, -0.25f}, {-0.625f, 0.25f}, {0.625f, 0.25f}, {0, 0.75f}}},
      // Along (1, -1, 0): the box's volume falls on x 0.25..1.25 (the top
      // at y 1 moves by 1, the bottom at 0.5 by 0.5), so the ground under
      // the box is lit and the shadow lies to its right.
      {"slanted", Vector3(1, -1, 0), 1, {{0.625f, 0.25f}, {0.875f, 0.125f}},
       {{0, 0.25f}, {-0.625f, 0.25f}, {0.625f, -0.25f}}},
      // A ground turned away from the light takes no shadow.
      {"turned away", Vector3(0, -1, 0), -1, {}, {{0, 0.25f}, {0.125f, 0.125f}, {0, -0.25f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShadowRecord r = record(c.towards);
    drawAtlas(r);
    Receive receive;
    receive.normalY = c.normalY;
    drawReceiver(r, receive);
    // Strength s a 2 = 0.25 x 1 x 2; the fade 1 - d^16 / (2 + e)^16 with d
    // at most the box's height plus its slant is 1 to 6 places.
    for (const auto& p : c.shadowed) {
      EXPECT_TRUE(nearColour(groundPixel(p.first, p.second), shaded(0.5)))
          << p.first << ", " << p.second;
    }
    for (const auto& p : c.lit) {
      EXPECT_EQ(kGround, groundPixel(p.first, p.second)) << p.first << ", " << p.second;
    }
  }
}

TEST_F(SampleShadowTest, TheShadowTakesTheLightsColourAndFadesWithDepth) {
  ShadowRecord r = record(Vector3(0, -1, 0));
  drawAtlas(r);
  // n = 1, g + e = 1 + 0.5: the fade is 1 - d / 1.5 with d the ground's
  // depth below the eye at the box's top, 1 - 0.007 (the offset).
  Receive receive;
  receive.light.a = 1.5f;
  receive.light.n = 1;
  receive.light.g = 1;
  receive.light.colour = ARGBColor(0.2f, 0.4f, 0.6f, 1);
  drawReceiver(r, receive);
  const double fade = 1 - (1 - kShadowOffset) / 1.5;
  const double alpha = 0.25 * 1.5 * 2 * fade;
  EXPECT_TRUE(nearColour(groundPixel(0, 0.25f), shaded(alpha, 0.2, 0.4, 0.6)));
  EXPECT_EQ(kGround, groundPixel(0, -0.25f));
}

TEST_F(SampleShadowTest, TheReceiverSkinsWithTheWeightsBound) {
  // One bone moving its vertices by +0.5 in x: with one weight bound the
  // drawn ground covers x -0.5..1.5 (the frame's x 0.5..1), with none it
  // stays at -1..1. The ground here is a strip over x -1..1, z -1..1 with
  // its indices on bone 0 at weight 1.
  struct SkinnedVertex {
    float x, y, z;
    float nx, ny, nz;
    uint8_t bones[4];
    float weights[4];
  };
  const D3DVERTEXELEMENT9 skinned[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
      {0, 24, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0},
      {0, 28, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
      D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(skinned, &declaration), D3D_OK);
  owned.push_back(declaration);
  for (int weights : {0, 1}) {
    SCOPED_TRACE(weights);
    begin(0xFF000000u);
    useVertex("shadowcast.vsh", {{"BONES", "4"}});
    // Colour from the program's outputs is not wanted here: a flat white.
    device->SetPixelShader(pixelShader("ps_2_0\ndef c0, 1, 1, 1, 1\nmov oC0, c0\n"));
    setMatrix(vertexProgram, "mWorld", identity());
    setMatrix(vertexProgram, "mViewProjection", topDown());
    setVector(vertexProgram, "vTT1", 0);
    setVector(vertexProgram, "vTT2", float(weights));
    // Bone 0: the identity with translation (0.5, 0, 0).
    D3DMATRIX bone = identity();
    bone.m[3][0] = 0.5f;
    setMatrixArray(vertexProgram, "mBones", {bone});
    const SkinnedVertex v[6] = {
        {-1, 0, -1, 0, 1, 0, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {-1, 0, 1, 0, 1, 0, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {1, 0, -1, 0, 1, 0, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {1, 0, -1, 0, 1, 0, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {-1, 0, 1, 0, 1, 0, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {1, 0, 1, 0, 1, 0, {0, 0, 0, 0}, {1, 0, 0, 0}}};
    drawTriangles(std::vector<SkinnedVertex>(v, v + 6), declaration);
    finish();
    // Pixel column 2 is world x -0.75: covered only while unskinned.
    EXPECT_EQ(weights == 0 ? 0xFFFFFFFFu : 0xFF000000u, pixel(2, 8));
    EXPECT_EQ(0xFFFFFFFFu, pixel(13, 8));
  }
}

}  // namespace
