// The dynamic family's programs built from the sample's sources and run on
// the OpenGL device: skinning through the bone palette at one, two and four
// weights, the per-pixel light of a point and a directional light on a side
// facing the light and on one facing away, and the depth-of-field depth in
// alpha. Constants go in through each body's own constant table, by name,
// as the engine sets them; expected pixels are worked out by hand from the
// programs' arithmetic and Direct3D 9's rasterisation rules.
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/platform/d3d9_gl/gl_device_shader_fixture.h"
#include "tests/support/test_support.h"
#include "tools/shaderpack/shader_build.h"

using namespace platform;

namespace {

using Parameters = std::map<std::string, int>;

// The family's defines in the order it writes them, each 0 unless given.
std::vector<ShaderDefine> familyDefines(const Parameters& given) {
  std::vector<ShaderDefine> defines = engineShaderDefines();
  for (const char* name : {"BONES", "LIGHT", "ENVMAP", "LMASK", "LMODE", "AMBIENT", "SPECULAR",
                           "PARALLAX", "NORMALMAP", "TERRAIN", "DEPTH", "WAVE"}) {
    const auto found = given.find(name);
    defines.push_back({name, std::to_string(found == given.end() ? 0 : found->second)});
  }
  return defines;
}

D3DMATRIX identity() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// A turn by a quarter about z (x goes to y) followed by a move.
D3DMATRIX quarterTurnThenMove(float x, float y) {
  D3DMATRIX m{};
  m.m[0][1] = 1.0f;
  m.m[1][0] = -1.0f;
  m.m[2][2] = 1.0f;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][3] = 1.0f;
  return m;
}

D3DMATRIX move(float x, float y) {
  D3DMATRIX m = identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  return m;
}

// The pixel (column, row from the top) nearest clip point (x, y) on the
// 16 x 16 target: Direct3D 9 samples pixel i at screen position i, which
// is clip x = i / 8 - 1 (and y = 1 - i / 8).
struct PixelAt {
  uint32_t x, y;
};
PixelAt pixelAt(float x, float y) {
  return {uint32_t(std::floor((x + 1.0f) * 8.0f + 0.5f)),
          uint32_t(std::floor((1.0f - y) * 8.0f + 0.5f))};
}

// A skinned vertex: position, uv, four palette slots, four weights.
struct SkinnedVertex {
  float x, y, z;
  float u, v;
  uint8_t slots[4];
  float weights[4];
};

}  // namespace

class Dynamic20ProgramsTest : public GlDeviceShaderTest {
 protected:
  struct Program {
    std::vector<uint32_t> body;
    ID3DXConstantTable* table = nullptr;
  };

  // Builds the variant's program from the sample's sources; the test fails
  // with the builder's errors when it refuses.
  Program build(const char* file, const Parameters& parameters) {
    Program p;
    std::string errors;
    const bool built = buildShaderProgram(std::string(testSourceDir()) + "/sample/shaders", file,
                                          familyDefines(parameters), p.body, errors);
    EXPECT_TRUE(built) << errors;
    if (!built) return p;
    EXPECT_EQ(D3D_OK, D3DXGetShaderConstantTable(p.body.data(), uint32_t(p.body.size() * 4),
                                                 &p.table));
    if (p.table) owned.push_back(p.table);
    return p;
  }
  Program useVertex(const Parameters& parameters) {
    Program p = build("dynamic20.vsh", parameters);
    IDirect3DVertexShader9* s = nullptr;
    if (!p.body.empty()) {
      EXPECT_EQ(D3D_OK, device->CreateVertexShader(p.body.data(), &s));
    }
    if (s) owned.push_back(s);
    device->SetVertexShader(s);
    return p;
  }
  Program usePixel(const Parameters& parameters) {
    Program p = build("dynamic20.psh", parameters);
    IDirect3DPixelShader9* s = nullptr;
    if (!p.body.empty()) {
      EXPECT_EQ(D3D_OK, device->CreatePixelShader(p.body.data(), &s));
    }
    if (s) owned.push_back(s);
    device->SetPixelShader(s);
    return p;
  }

  D3DXHANDLE constant(const Program& p, const char* name) {
    D3DXHANDLE h = p.table ? p.table->GetConstantByName(nullptr, name) : nullptr;
    EXPECT_NE(nullptr, h) << name << " is not in the program's table";
    return h;
  }
  void setVector(const Program& p, const char* name, float x, float y, float z, float w) {
    const D3DXVECTOR4 v{x, y, z, w};
    if (D3DXHANDLE h = constant(p, name)) {
      EXPECT_EQ(D3D_OK, p.table->SetVector(device, h, &v));
    }
  }
  void setMatrix(const Program& p, const char* name, const D3DMATRIX& m) {
    if (D3DXHANDLE h = constant(p, name)) {
      EXPECT_EQ(D3D_OK, p.table->SetMatrix(device, h, &m));
    }
  }
  void setPalette(const Program& p, const std::vector<D3DMATRIX>& palette) {
    if (D3DXHANDLE h = constant(p, "mBones")) {
      EXPECT_EQ(D3D_OK,
                p.table->SetMatrixArray(device, h, palette.data(), uint32_t(palette.size())));
    }
  }
  // A white diffuse map on the program's sampler.
  void whiteDiffuse(const Program& pixel) {
    D3DXHANDLE h = constant(pixel, "sDiffuseMap");
    if (h) device->SetTexture(pixel.table->GetSamplerIndex(h), texture(1, 1, {0xFFFFFFFFu}));
  }

  // A 1 x 1 texture of that texel on the program's named sampler.
  void texel(const Program& pixel, const char* name, uint32_t argbTexel) {
    if (D3DXHANDLE h = constant(pixel, name)) {
      device->SetTexture(pixel.table->GetSamplerIndex(h), texture(1, 1, {argbTexel}));
    }
  }

  // A side covering the target at z = 0.5, normal (0, 0, -1) towards the
  // viewer, binormal (0, 1, 0), both coordinate sets 0..1.
  void drawSurfaceQuad() {
    if (!surfaceDeclaration) {
      const D3DVERTEXELEMENT9 elements[] = {
          {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
          {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
          {0, 32, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
          {0, 40, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0},
          D3DDECL_END()};
      ASSERT_EQ(D3D_OK, device->CreateVertexDeclaration(elements, &surfaceDeclaration));
      owned.push_back(surfaceDeclaration);
    }
    struct SurfaceVertex {
      float x, y, z, nx, ny, nz, u, v, u1, v1, bx, by, bz;
    };
    const SurfaceVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0},
                                   {1, 1, 0.5f, 0, 0, -1, 1, 0, 1, 0, 0, 1, 0},
                                   {-1, -1, 0.5f, 0, 0, -1, 0, 1, 0, 1, 0, 1, 0},
                                   {1, -1, 0.5f, 0, 0, -1, 1, 1, 1, 1, 0, 1, 0}};
    drawStrip(quad, surfaceDeclaration);
  }

  void drawSkinnedQuad(const SkinnedVertex* quad) {
    if (!skinnedDeclaration) {
      const D3DVERTEXELEMENT9 elements[] = {
          {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
          {0, 20, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0},
          {0, 24, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
          D3DDECL_END()};
      ASSERT_EQ(D3D_OK, device->CreateVertexDeclaration(elements, &skinnedDeclaration));
      owned.push_back(skinnedDeclaration);
    }
    drawStrip(quad, skinnedDeclaration);
  }

  IDirect3DVertexDeclaration9* skinnedDeclaration = nullptr;
  IDirect3DVertexDeclaration9* surfaceDeclaration = nullptr;
};

// A square of half size 0.2 around (0.4, 0) on up to four bones. Bone
// matrices (palette slots): 5 a quarter turn then a move by (-0.5, -0.2),
// 9 a move by (0.4, -0.4), 2 a move by (0, 0.5), 77 (the palette's last) a
// move by (-1, 0). The square's centre lands at the weighted sum of where
// each bone puts it: (-0.5, 0.2), (0.8, -0.4), (0.4, 0.5) and (-0.6, 0).
TEST_F(Dynamic20ProgramsTest, ABonesWeightsMoveItsVerticesWhereThePaletteSays) {
  struct Case {
    int bones;
    float weights[4];
    float centreX, centreY;
  };
  const Case cases[] = {
      {1, {1.0f, 0, 0, 0}, -0.5f, 0.2f},
      // 0.75 (-0.5, 0.2) + 0.25 (0.8, -0.4)
      {2, {0.75f, 0.25f, 0, 0}, -0.175f, 0.05f},
      // 0.4 (-0.5, 0.2) + 0.3 (0.8, -0.4) + 0.2 (0.4, 0.5) + 0.1 (-0.6, 0)
      {4, {0.4f, 0.3f, 0.2f, 0.1f}, 0.06f, 0.06f},
  };
  std::vector<D3DMATRIX> palette(78, D3DMATRIX{});
  palette[5] = quarterTurnThenMove(-0.5f, -0.2f);
  palette[9] = move(0.4f, -0.4f);
  palette[2] = move(0.0f, 0.5f);
  palette[77] = move(-1.0f, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bones);
    Program vs = useVertex({{"BONES", c.bones}, {"AMBIENT", 1}});
    Program ps = usePixel({{"AMBIENT", 1}});
    ASSERT_FALSE(vs.body.empty() || ps.body.empty());
    setMatrix(vs, "mWorldViewProjection", identity());
    setVector(vs, "vTT0", 1, 1, 0, 0);
    setPalette(vs, palette);
    setVector(ps, "vColorAmbient", 0.25f, 0.5f, 0.75f, 1.0f);
    whiteDiffuse(ps);
    SkinnedVertex quad[4];
    const float corners[4][2] = {{0.2f, 0.2f}, {0.6f, 0.2f}, {0.2f, -0.2f}, {0.6f, -0.2f}};
    for (int i = 0; i < 4; ++i) {
      quad[i] = {corners[i][0], corners[i][1], 0.5f, 0, 0, {5, 9, 2, 77},
                 {c.weights[0], c.weights[1], c.weights[2], c.weights[3]}};
    }
    begin(kClear);
    drawSkinnedQuad(quad);
    finish();
    const PixelAt centre = pixelAt(c.centreX, c.centreY);
    EXPECT_TRUE(nearColour(pixel(centre.x, centre.y), argb(1, 0.25, 0.5, 0.75)));
    // Not left where it was, nor where its first bone alone would put it.
    const PixelAt rest = pixelAt(0.4f, 0.0f);
    EXPECT_EQ(kClear, pixel(rest.x, rest.y));
    if (c.bones > 1) {
      const PixelAt first = pixelAt(-0.5f, 0.2f);
      EXPECT_EQ(kClear, pixel(first.x, first.y));
    }
  }
}

// A screen-filling side at z = 0.5 under a light in front of it: facing
// the light (normal (0, 0, -1)) it shows ambient plus the light's colour
// times n . l (and a point light's falloff 1 - d / R); facing away only
// the ambient.
TEST_F(Dynamic20ProgramsTest, ASideFacingTheLightIsBrighterByTheLightsShare) {
  const double ambient = 0.2, light = 0.6;
  const PixelAt at{3, 9};
  const double px = at.x / 8.0 - 1.0, py = 1.0 - at.y / 8.0;
  // Point light at (-0.5, 0, 0) with radius 2.
  const double dx = -0.5 - px, dy = 0.0 - py, dz = 0.0 - 0.5;
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double pointShare = light * (0.5 / d) * (1.0 - d / 2.0);
  // Directional light shining along (0, -0.6, 0.8): l = (0, 0.6, -0.8).
  const double directionalShare = light * 0.8;
  struct Case {
    const char* what;
    int lightKind;
    double share;
  };
  const Case cases[] = {{"point", 1, pointShare}, {"directional", 2, directionalShare}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program vs = useVertex({{"LIGHT", c.lightKind}, {"AMBIENT", 1}});
    Program ps = usePixel({{"LIGHT", c.lightKind}, {"AMBIENT", 1}});
    ASSERT_FALSE(vs.body.empty() || ps.body.empty());
    setMatrix(vs, "mWorldViewProjection", identity());
    setVector(vs, "vTT0", 1, 1, 0, 0);
    if (c.lightKind == 1) {
      setVector(vs, "vObjectSpaceLightPos", -0.5f, 0.0f, 0.0f, 1.0f);
      setVector(vs, "vInvLightRadius", 0.5f, 0, 0, 0);
    } else {
      setVector(vs, "vLightDirection", 0.0f, -0.6f, 0.8f, 0.0f);
    }
    setVector(ps, "vColorAmbient", float(ambient), float(ambient), float(ambient), 1.0f);
    setVector(ps, "vColorDiffuse", float(light), float(light), float(light), 1.0f);
    whiteDiffuse(ps);
    for (float facing : {-1.0f, 1.0f}) {
      SCOPED_TRACE(facing);
      begin(kClear);
      drawLitQuad(0.5f, 0, 0, facing, 0xFFFFFFFFu);
      finish();
      const double lit = facing < 0 ? ambient + c.share : ambient;
      EXPECT_TRUE(nearColour(pixel(at.x, at.y), argb(1, lit, lit, lit)));
    }
  }
}

// The depth pass's alpha: with d0..d3 = (0.5, 6, 50, 0.8), a side at view
// depth z gets 0.5 + 0.5 b, b = (z - 6) / 5.5 in front of the focus and
// (z - 6) / 44 behind it, kept within -1..0.8. Positions are in view space
// and the projection puts the depth into w: x and y are scaled by z so
// every side covers the target.
TEST_F(Dynamic20ProgramsTest, TheDepthPassWritesTheBlurOfItsDepthIntoAlpha) {
  IDirect3DTexture9* targetTexture = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET,
                                          D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &targetTexture,
                                          nullptr));
  owned.push_back(targetTexture);
  IDirect3DSurface9* target = nullptr;
  ASSERT_EQ(D3D_OK, targetTexture->GetSurfaceLevel(0, &target));
  owned.push_back(target);
  D3DMATRIX projection{};
  projection.m[0][0] = 1.0f;
  projection.m[1][1] = 1.0f;
  projection.m[2][2] = 0.5f;
  projection.m[2][3] = 1.0f;
  const float d0 = 0.5f, d1 = 6.0f, d2 = 50.0f, d3 = 0.8f;
  struct Case {
    float z;
    double alpha;
  };
  const Case cases[] = {{6.0f, 0.5},
                        {3.0f, 0.5 + 0.5 * (3.0 - 6.0) / 5.5},
                        {8.0f, 0.5 + 0.5 * (8.0 - 6.0) / 44.0},
                        {200.0f, 0.5 + 0.5 * 0.8},
                        {0.25f, 0.0}};
  for (int masked : {0, 1}) {
    Program vs = useVertex({{"DEPTH", 1}, {"AMBIENT", masked}});
    Program ps = usePixel({{"DEPTH", 1}, {"AMBIENT", masked}});
    ASSERT_FALSE(vs.body.empty() || ps.body.empty());
    setMatrix(vs, "mWorldViewProjection", projection);
    setVector(vs, "vTT0", 1, 1, 0, 0);
    setVector(ps, "vTT0", 1.0f / (d1 - d0), d1, 1.0f / (d2 - d1), d3);
    if (masked) {
      // The left half's texels are below the clip of 127 / 255 and drop
      // their pixels.
      setVector(ps, "vTT1", 127.0f / 255.0f, 0, 0, 0);
      device->SetTexture(0, texture(2, 1, {0x20FFFFFFu, 0xFFFFFFFFu}));
      device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
      device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "masked " << masked << ", z " << c.z);
      ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, target));
      // An alpha none of the cases writes.
      ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xC0000000u, 1.0f, 0));
      ASSERT_EQ(D3D_OK, device->BeginScene());
      const float s = c.z;
      const LitVertex quad[4] = {{-s, s, c.z, 0, 0, -1, 0, 0, 0},
                                 {s, s, c.z, 0, 0, -1, 0, 1, 0},
                                 {-s, -s, c.z, 0, 0, -1, 0, 0, 1},
                                 {s, -s, c.z, 0, 0, -1, 0, 1, 1}};
      drawStrip(quad, litDeclaration);
      ASSERT_EQ(D3D_OK, device->EndScene());
      const std::vector<uint32_t> pixels = readBack(target, kWidth, kHeight, D3DFMT_A8R8G8B8);
      ASSERT_EQ(size_t(kWidth) * kHeight, pixels.size());
      EXPECT_TRUE(nearColour(pixels[8 * kWidth + 12], argb(c.alpha, 0, 0, 0)));
      EXPECT_EQ(masked ? 0xC0000000u : pixels[8 * kWidth + 12], pixels[8 * kWidth + 3]);
    }
  }
}

// The material's maps on a side facing the viewer (normal (0, 0, -1)),
// each case worked out from the pixel program's arithmetic at pixel (3, 9)
// (clip (-0.625, -0.125), object z 0.5) with a white diffuse map unless
// the case says otherwise.
TEST_F(Dynamic20ProgramsTest, TheMaterialsMapsShadeAsThePixelProgramSays) {
  const double px = 3 / 8.0 - 1.0, py = 1.0 - 9 / 8.0;
  auto byte = [](uint32_t texel, int shift) { return double((texel >> shift) & 0xFF) / 255.0; };
  // A normal map texel for (0.6, 0, 0.8) and its decoded, normalised z.
  const uint32_t normalTexel = 0xFFCC80E6u;
  const double nx = 2 * byte(normalTexel, 16) - 1, ny = 2 * byte(normalTexel, 8) - 1,
               nz = 2 * byte(normalTexel, 0) - 1;
  const double normalZ = nz / std::sqrt(nx * nx + ny * ny + nz * nz);
  // Specular: the eye at (0, 0, -4), the light along (0, -0.6, 0.8) so
  // l = (0, 0.6, -0.8); h the unit half vector of l and the unit eye vector.
  const double ex = 0 - px, ey = 0 - py, ez = -4 - 0.5;
  const double el = std::sqrt(ex * ex + ey * ey + ez * ez);
  const double hx = ex / el, hy = 0.6 + ey / el, hz = -0.8 + ez / el;
  const double nDotH = -hz / std::sqrt(hx * hx + hy * hy + hz * hz);
  const double highlight = 0.5 * std::pow(nDotH, 16.0);
  const double lightmap = byte(0xFF808080u, 0), coverage = byte(0x40FFFFFFu, 24);

  struct Case {
    const char* what;
    Parameters parameters;
    std::function<void(const Program&, const Program&)> set;
    uint32_t expected;
  };
  const Case cases[] = {
      {"the lightmap times the ambient colour",
       {{"AMBIENT", 3}},
       [this](const Program&, const Program& ps) {
         setVector(ps, "vColorAmbient", 0.8f, 0.8f, 0.8f, 1.0f);
         texel(ps, "sLightMap", 0xFF808080u);
       },
       argb(1, 0.8 * lightmap, 0.8 * lightmap, 0.8 * lightmap)},
      {"the terrain layer where the diffuse alpha leaves it",
       {{"AMBIENT", 1}, {"TERRAIN", 1}},
       [this](const Program& vs, const Program& ps) {
         setVector(vs, "vFalloff", 0.25f, 1.0f, 1.0f, 0.0f);
         setVector(ps, "vColorAmbient", 1.0f, 1.0f, 1.0f, 1.0f);
         texel(ps, "sDiffuseMap", 0x40FFFFFFu);
         texel(ps, "sTerrainMap", 0xFF0000FFu);
       },
       argb(1, coverage, coverage, 1.0)},
      {"a directional light on the normal map's normal",
       {{"LIGHT", 2}, {"NORMALMAP", 1}},
       [this](const Program& vs, const Program& ps) {
         setVector(vs, "vLightDirection", 0.0f, 0.0f, 1.0f, 0.0f);
         setVector(ps, "vColorAmbient", 0.0f, 0.0f, 0.0f, 1.0f);
         setVector(ps, "vColorDiffuse", 0.5f, 0.5f, 0.5f, 1.0f);
         texel(ps, "sNormalMap", 0xFFCC80E6u);
       },
       argb(1, 0.5 * normalZ, 0.5 * normalZ, 0.5 * normalZ)},
      {"a directional light's highlight",
       {{"LIGHT", 2}, {"SPECULAR", 1}},
       [this](const Program& vs, const Program& ps) {
         setVector(vs, "vLightDirection", 0.0f, -0.6f, 0.8f, 0.0f);
         setVector(vs, "vObjectSpaceEyePos", 0.0f, 0.0f, -4.0f, 1.0f);
         setVector(ps, "vColorAmbient", 0.0f, 0.0f, 0.0f, 1.0f);
         setVector(ps, "vColorDiffuse", 0.25f, 0.25f, 0.25f, 1.0f);
         setVector(ps, "vColorSpecular", 0.5f, 0.5f, 0.5f, 1.0f);
         setVector(ps, "vColorEnvironment", 1.0f, 1.0f, 1.0f, 1.0f);
         setVector(ps, "vLightGloss", 1.0f, 0.0f, 0.0f, 0.0f);
       },
       argb(1, 0.25 * 0.8 + highlight, 0.25 * 0.8 + highlight, 0.25 * 0.8 + highlight)},
      {"the environment cube's face along the world normal",
       {{"AMBIENT", 1}, {"ENVMAP", 1}},
       [this](const Program& vs, const Program& ps) {
         setMatrix(vs, "mWorld", identity());
         setVector(ps, "vColorAmbient", 0.2f, 0.2f, 0.2f, 1.0f);
         setVector(ps, "vColorEnvironment", 0.5f, 0.5f, 0.5f, 1.0f);
         IDirect3DCubeTexture9* cube = nullptr;
         ASSERT_EQ(D3D_OK, device->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                       &cube, nullptr));
         owned.push_back(cube);
         // +x, -x, +y, -y, +z, -z
         const uint32_t faces[6] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u,
                                    0xFFFF0000u, 0xFFFF0000u, 0xFF00FF00u};
         for (uint32_t f = 0; f < 6; ++f) {
           D3DLOCKED_RECT locked;
           ASSERT_EQ(D3D_OK, cube->LockRect(D3DCUBEMAP_FACES(f), 0, &locked, nullptr, 0));
           std::memcpy(locked.pBits, &faces[f], 4);
           cube->UnlockRect(D3DCUBEMAP_FACES(f), 0);
         }
         if (D3DXHANDLE h = constant(ps, "sCubeMap")) {
           device->SetTexture(ps.table->GetSamplerIndex(h), cube);
         }
       },
       argb(1, 0.2, 0.2 + 0.5, 0.2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program vs = useVertex(c.parameters);
    Program ps = usePixel(c.parameters);
    ASSERT_FALSE(vs.body.empty() || ps.body.empty());
    setMatrix(vs, "mWorldViewProjection", identity());
    setVector(vs, "vTT0", 1, 1, 0, 0);
    whiteDiffuse(ps);
    c.set(vs, ps);
    begin(kClear);
    drawSurfaceQuad();
    finish();
    EXPECT_TRUE(nearColour(pixel(3, 9), c.expected));
  }
}

// A wave moves each vertex along vWaveOffset by amp * sin(dot(p, dir) *
// scale + fTime * freq): with the direction along x, scale 0, freq 1 and
// fTime pi / 2 every vertex rises by amp (0.5) times the offset (0, 1, 0);
// two waves of that kind rise by both amplitudes.
TEST_F(Dynamic20ProgramsTest, WavesLiftTheVerticesByTheirAmplitudes) {
  const float quarterTurn = 1.57079633f;
  for (int waves : {1, 2}) {
    SCOPED_TRACE(waves);
    Program vs = useVertex({{"AMBIENT", 1}, {"WAVE", waves}});
    Program ps = usePixel({{"AMBIENT", 1}});
    ASSERT_FALSE(vs.body.empty() || ps.body.empty());
    setMatrix(vs, "mWorldViewProjection", identity());
    setVector(vs, "vTT0", 1, 1, 0, 0);
    if (D3DXHANDLE h = constant(vs, "fTime")) {
      EXPECT_EQ(D3D_OK, vs.table->SetFloat(device, h, quarterTurn));
    }
    setVector(vs, "vWaveOffset", 0.0f, 1.0f, 0.0f, 0.0f);
    setVector(vs, "vWave1Dir", 1.0f, 0.0f, 0.0f, 0.0f);
    setVector(vs, "vWave1PowerFreqAmpScale", 0.0f, 1.0f, 0.5f, 0.0f);
    if (waves > 1) {
      setVector(vs, "vWave2Dir", 1.0f, 0.0f, 0.0f, 0.0f);
      setVector(vs, "vWave2PowerFreqAmpScale", 0.0f, 1.0f, 0.25f, 0.0f);
    }
    setVector(ps, "vColorAmbient", 1.0f, 1.0f, 1.0f, 1.0f);
    whiteDiffuse(ps);
    // A square of half size 0.1 around (0, -0.5).
    SkinnedVertex quad[4];
    const float corners[4][2] = {{-0.1f, -0.4f}, {0.1f, -0.4f}, {-0.1f, -0.6f}, {0.1f, -0.6f}};
    for (int i = 0; i < 4; ++i) {
      quad[i] = {corners[i][0], corners[i][1], 0.5f, 0, 0, {0, 0, 0, 0}, {1, 0, 0, 0}};
    }
    begin(kClear);
    drawSkinnedQuad(quad);
    finish();
    const float lift = waves > 1 ? 0.75f : 0.5f;
    const PixelAt moved = pixelAt(0.0f, -0.5f + lift);
    EXPECT_EQ(0xFFFFFFFFu, pixel(moved.x, moved.y));
    const PixelAt rest = pixelAt(0.0f, -0.5f);
    EXPECT_EQ(kClear, pixel(rest.x, rest.y));
    if (waves > 1) {
      const PixelAt firstOnly = pixelAt(0.0f, 0.0f);
      EXPECT_EQ(kClear, pixel(firstOnly.x, firstOnly.y));
    }
  }
}
