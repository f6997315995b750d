// The OpenGL device's rasterisation against Direct3D 9's rules: clears,
// covered pixels and edges of a pre-transformed quad, depth order, culling
// by winding, alpha test, blending, fog and lighting.
#include <cmath>

#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"

using namespace platform;

namespace {

uint32_t floatState(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

TEST_F(D3D9GlTest, ClearFillsTheViewportAndPresentShowsIt) {
  begin(0xFF336699u);
  const D3DRECT rect{2, 3, 5, 7};
  ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
  finish();
  EXPECT_EQ(pixel(0, 0), 0xFF336699u);
  EXPECT_EQ(pixel(2, 3), 0xFFFF0000u);
  EXPECT_EQ(pixel(4, 6), 0xFFFF0000u);
  // The rectangle's right and bottom edges are outside it.
  EXPECT_EQ(pixel(5, 6), 0xFF336699u);
  EXPECT_EQ(pixel(4, 7), 0xFF336699u);
}

TEST_F(D3D9GlTest, PreTransformedQuadCoversPixelsWhoseCentresLieInside) {
  begin();
  // Corners on integers: pixel centres are on integers, and the top-left
  // rule takes x = 2..5 and y = 1..3.
  drawRect(2, 1, 6, 4, 0.5f, 0xFF00FF00u);
  // Corners on half pixels cover the pixels whose centres lie inside.
  drawRect(8.5f, 8.5f, 11.5f, 10.5f, 0.5f, 0xFF0000FFu);
  finish();
  struct Case {
    uint32_t x, y, colour;
  } cases[] = {{2, 1, 0xFF00FF00u},  {5, 3, 0xFF00FF00u},  {1, 1, 0xFF000000u},
               {6, 1, 0xFF000000u},  {2, 0, 0xFF000000u},  {2, 4, 0xFF000000u},
               {9, 9, 0xFF0000FFu},  {11, 10, 0xFF0000FFu}, {8, 9, 0xFF000000u},
               {12, 9, 0xFF000000u}, {9, 8, 0xFF000000u},  {9, 11, 0xFF000000u}};
  for (const Case& c : cases) {
    EXPECT_EQ(pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
  }
}

TEST_F(D3D9GlTest, DepthTestKeepsTheNearerSurface) {
  device->SetRenderState(D3DRS_ZENABLE, 1);
  struct Case {
    D3DCMPFUNC func;
    uint32_t expected;
  } cases[] = {{D3DCMP_LESSEQUAL, 0xFFFF0000u}, {D3DCMP_GREATER, 0xFF00FF00u},
               {D3DCMP_ALWAYS, 0xFF00FF00u}};
  for (const Case& c : cases) {
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    begin();
    drawRect(0, 0, 16, 16, 0.3f, 0xFFFF0000u);  // near, red
    device->SetRenderState(D3DRS_ZFUNC, c.func);
    drawRect(0, 0, 16, 16, 0.6f, 0xFF00FF00u);  // far, green
    finish();
    EXPECT_EQ(pixel(8, 8), c.expected) << c.func;
  }
}

TEST_F(D3D9GlTest, CullModeFollowsDirect3DWinding) {
  // On screen (rows down) this triangle runs clockwise.
  const RhwVertex clockwise[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                                  {16, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                                  {0, 16, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                                  {0, 16, 0.5f, 1, 0xFFFFFFFFu, 0, 0}};
  struct Case {
    D3DCULL cull;
    uint32_t expected;
  } cases[] = {{D3DCULL_CCW, 0xFFFFFFFFu}, {D3DCULL_CW, 0xFF000000u}, {D3DCULL_NONE, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    device->SetRenderState(D3DRS_CULLMODE, c.cull);
    begin();
    drawStrip(clockwise, rhwDeclaration);
    finish();
    EXPECT_EQ(pixel(3, 3), c.expected) << c.cull;
  }
}

TEST_F(D3D9GlTest, AlphaTestComparesWithTheReference) {
  device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  // No texture: the alpha comes from the vertex colour.
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  struct Case {
    D3DCMPFUNC func;
    uint32_t ref;
    bool drawn;
  } cases[] = {{D3DCMP_GREATEREQUAL, 0x80, true}, {D3DCMP_GREATEREQUAL, 0x81, false},
               {D3DCMP_LESS, 0x80, false},        {D3DCMP_LESS, 0x81, true},
               {D3DCMP_EQUAL, 0x80, true},        {D3DCMP_NEVER, 0x00, false}};
  for (const Case& c : cases) {
    device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    device->SetRenderState(D3DRS_ALPHAREF, c.ref);
    begin();
    drawRect(0, 0, 16, 16, 0.5f, 0x80FFFFFFu);
    finish();
    EXPECT_EQ(pixel(8, 8), c.drawn ? 0xFFFFFFFFu : 0xFF000000u) << c.func << " " << c.ref;
  }
}

TEST_F(D3D9GlTest, BlendModesMixSourceAndDestination) {
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  const double a = 128.0 / 255.0;
  struct Case {
    uint32_t src, dst, op;
    uint32_t expected;
  } cases[] = {
      // Red at alpha 128 over blue.
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, argb(1, a, 0, 1 - a)},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, argb(1, 1, 0, 1)},
      {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, argb(1, a, 0, 1 - a)},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, argb(1, 0, 0, 1)},
      {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, argb(1, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    device->SetRenderState(D3DRS_SRCBLEND, c.src);
    device->SetRenderState(D3DRS_DESTBLEND, c.dst);
    device->SetRenderState(D3DRS_BLENDOP, c.op);
    begin(0xFF0000FFu);
    drawRect(0, 0, 16, 16, 0.5f, 0x80FF0000u);
    finish();
    EXPECT_TRUE(nearColour(pixel(8, 8), c.expected)) << c.src << " " << c.dst << " " << c.op;
  }
}

TEST_F(D3D9GlTest, ColourWriteMaskKeepsMaskedChannels) {
  device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED);
  begin(0xFF0000FFu);
  drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFF00u);
  finish();
  EXPECT_EQ(pixel(4, 4), 0xFFFF00FFu);
}

TEST_F(D3D9GlTest, FogBlendsTowardsTheFogColourByDistance) {
  // Identity transforms: the camera-space z is the vertex z, and the depth
  // is the same z (an orthographic projection).
  device->SetRenderState(D3DRS_FOGENABLE, 1);
  device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FFu);
  device->SetRenderState(D3DRS_FOGSTART, floatState(0.0f));
  device->SetRenderState(D3DRS_FOGEND, floatState(1.0f));
  device->SetRenderState(D3DRS_FOGDENSITY, floatState(2.0f));
  struct Case {
    D3DRENDERSTATETYPE modeState;
    D3DFOGMODE mode;
    float z;
    double factor;
  } cases[] = {
      {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR, 0.25f, 0.75},
      {D3DRS_FOGVERTEXMODE, D3DFOG_EXP, 0.25f, std::exp(-0.5)},
      {D3DRS_FOGVERTEXMODE, D3DFOG_EXP2, 0.5f, std::exp(-1.0)},
      {D3DRS_FOGTABLEMODE, D3DFOG_LINEAR, 0.6f, 0.4},
      {D3DRS_FOGTABLEMODE, D3DFOG_EXP, 0.25f, std::exp(-0.5)},
  };
  for (const Case& c : cases) {
    device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    device->SetRenderState(c.modeState, c.mode);
    begin();
    drawLitQuad(c.z, 0, 0, -1, 0xFFFF0000u);
    finish();
    EXPECT_TRUE(nearColour(pixel(8, 8), argb(1, c.factor, 0, 1 - c.factor)))
        << c.modeState << " " << c.mode;
  }
}

TEST_F(D3D9GlTest, LightingOfAKnownNormal) {
  device->SetRenderState(D3DRS_LIGHTING, 1);
  device->SetRenderState(D3DRS_AMBIENT, 0xFF202020u);
  D3DMATERIAL9 material{};
  material.Diffuse = {1.0f, 0.5f, 1.0f, 1.0f};
  material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  device->SetMaterial(&material);
  device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {0.8f, 0.8f, 0.0f, 1.0f};
  light.Direction = {0.0f, 0.0f, 1.0f};  // into the screen
  device->SetLight(0, &light);
  device->LightEnable(0, 1);
  const double ambient = 32.0 / 255.0;
  struct Case {
    float nx, ny, nz;
    double nDotL;
  } cases[] = {{0, 0, -1, 1.0},
               {0, float(std::sin(M_PI / 3)), -0.5f, 0.5},  // 60 degrees off the light
               {0, 0, 1, 0.0}};                                // facing away
  for (const Case& c : cases) {
    begin();
    drawLitQuad(0.5f, c.nx, c.ny, c.nz, 0xFFFFFFFFu);
    finish();
    const double r = ambient + 0.8 * 1.0 * c.nDotL;
    const double g = ambient + 0.8 * 0.5 * c.nDotL;
    const double b = ambient;
    EXPECT_TRUE(nearColour(pixel(8, 8), argb(1, r, g, b))) << c.nDotL;
  }
}

// Lighting in camera space under a world that scales x by 2 and then
// turns 30 degrees about y, and a view turned 35 degrees about x and moved
// 0.5 along z: a normal goes through the inverse transpose of world * view,
// the light's direction through the view, and NORMALIZENORMALS decides
// whether the normal is made unit length again. The view keeps lengths and
// angles, so for the object normal n the lit value is that of the world
// normal n * S^-1 * Ry: n with x halved, turned 30 degrees about y.
TEST_F(D3D9GlTest, LightingFollowsTheNormalsOfATurnedAndScaledWorld) {
  const double phi = M_PI / 6, theta = 35.0 * M_PI / 180.0;
  const float c = float(std::cos(phi)), s = float(std::sin(phi));
  D3DMATRIX world{};  // the scale times the turn about y, in rows
  world.m[0][0] = 2 * c;
  world.m[0][2] = -2 * s;
  world.m[1][1] = 1;
  world.m[2][0] = s;
  world.m[2][2] = c;
  world.m[3][3] = 1;
  D3DMATRIX view{};  // the turn about x, then the move
  view.m[0][0] = 1;
  view.m[1][1] = float(std::cos(theta));
  view.m[1][2] = float(std::sin(theta));
  view.m[2][1] = -float(std::sin(theta));
  view.m[2][2] = float(std::cos(theta));
  view.m[3][2] = 0.5f;
  view.m[3][3] = 1;
  device->SetTransform(D3DTS_WORLD, &world);
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetRenderState(D3DRS_LIGHTING, 1);
  D3DMATERIAL9 material{};
  material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  device->SetMaterial(&material);
  device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1.0f, 0.6f, 0.3f, 1.0f};
  light.Direction = {-1.0f, 0.0f, 1.0f};  // towards +z and -x: L = (1, 0, -1) / sqrt 2
  device->SetLight(0, &light);
  device->LightEnable(0, 1);
  // The object normal (1, 0, -1) / sqrt 2 with x halved, turned about y.
  const double mx = 0.5 / std::sqrt(2.0), mz = -1.0 / std::sqrt(2.0);
  const double nx = mx * c + mz * s, nz = -mx * s + mz * c;
  const double length = std::sqrt(nx * nx + nz * nz);
  const double nDotL = (nx - nz) / std::sqrt(2.0);
  const float k = float(1.0 / std::sqrt(2.0));
  const LitVertex v[4] = {{-0.25f, 0.25f, 0, k, 0, -k, 0xFFFFFFFFu, 0, 0},
                          {0.25f, 0.25f, 0, k, 0, -k, 0xFFFFFFFFu, 1, 0},
                          {-0.25f, -0.25f, 0, k, 0, -k, 0xFFFFFFFFu, 0, 1},
                          {0.25f, -0.25f, 0, k, 0, -k, 0xFFFFFFFFu, 1, 1}};
  for (bool normalize : {true, false}) {
    device->SetRenderState(D3DRS_NORMALIZENORMALS, normalize ? 1u : 0u);
    begin();
    drawStrip(v, litDeclaration);
    finish();
    const double lit = normalize ? nDotL / length : nDotL;
    EXPECT_TRUE(nearColour(pixel(8, 8), argb(1, lit, 0.6 * lit, 0.3 * lit)))
        << "normalize " << normalize;
  }
}

TEST_F(D3D9GlTest, PointLightAttenuatesWithDistance) {
  device->SetRenderState(D3DRS_LIGHTING, 1);
  D3DMATERIAL9 material{};
  material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  device->SetMaterial(&material);
  device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  // Two units in front of the quad's centre (camera space = world space).
  light.Position = {0.0f, 0.0f, -1.5f};
  light.Range = 100.0f;
  light.Attenuation0 = 0.0f;
  light.Attenuation1 = 1.0f;  // 1 / d
  device->SetLight(0, &light);
  device->LightEnable(0, 1);
  begin();
  drawLitQuad(0.5f, 0, 0, -1, 0xFFFFFFFFu);
  finish();
  // Lighting is per vertex: each corner is sqrt(6) from the light, lit by
  // N.L = 2 / sqrt(6) and attenuated by 1 / sqrt(6), so 1/3 everywhere
  // between them.
  EXPECT_TRUE(nearColour(pixel(8, 8), argb(1, 1.0 / 3, 1.0 / 3, 1.0 / 3)));
}

// A point light is given in world space and lights in camera space: the
// view (a turn of 90 degrees about z, then a move of (0.25, 0.25, 0.5))
// carries its position with the vertices. The quad's corner at world
// (0.25, 0.75, 0) lands at camera (-0.5, 0.5, 0.5), the centre of pixel
// (4, 4), which shows that corner's own lit value: the light at world
// (0.6, 0.4, -1) lies (0.35, -0.35, -1) from it, N.L = 1 / d and the
// attenuation 1 / d, so 1 / d^2 = 1 / 1.245.
TEST_F(D3D9GlTest, PointLightIsPlacedThroughTheView) {
  D3DMATRIX view{};
  view.m[0][1] = 1;
  view.m[1][0] = -1;
  view.m[2][2] = 1;
  view.m[3][0] = 0.25f;
  view.m[3][1] = 0.25f;
  view.m[3][2] = 0.5f;
  view.m[3][3] = 1;
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetRenderState(D3DRS_LIGHTING, 1);
  D3DMATERIAL9 material{};
  material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  device->SetMaterial(&material);
  device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
  light.Position = {0.6f, 0.4f, -1.0f};
  light.Range = 100.0f;
  light.Attenuation1 = 1.0f;
  device->SetLight(0, &light);
  device->LightEnable(0, 1);
  // Camera corners top left, top right, bottom left, bottom right.
  const LitVertex v[4] = {{0.25f, 0.75f, 0, 0, 0, -1, 0xFFFFFFFFu, 0, 0},
                          {0.25f, -0.25f, 0, 0, 0, -1, 0xFFFFFFFFu, 1, 0},
                          {-0.75f, 0.75f, 0, 0, 0, -1, 0xFFFFFFFFu, 0, 1},
                          {-0.75f, -0.25f, 0, 0, 0, -1, 0xFFFFFFFFu, 1, 1}};
  begin();
  drawStrip(v, litDeclaration);
  finish();
  const double lit = 1.0 / 1.245;
  EXPECT_TRUE(nearColour(pixel(4, 4), argb(1, lit, 0.5 * lit, 0.25 * lit)));
  // The quad covers camera x and y -0.5..0.5: pixels 4..11.
  EXPECT_EQ(pixel(3, 4), 0xFF000000u);
  EXPECT_EQ(pixel(4, 3), 0xFF000000u);
  EXPECT_NE(pixel(11, 11), 0xFF000000u);
}

TEST_F(D3D9GlTest, DrawsOutsideASceneOrWithoutADeclarationAreRefused) {
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  device->SetVertexDeclaration(nullptr);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
  device->SetVertexDeclaration(rhwDeclaration);
  // Indices are needed for an indexed draw.
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->EndScene(), D3D_OK);
}

TEST_F(D3D9GlTest, IndexedDrawsUseTheBaseVertex) {
  IDirect3DIndexBuffer9* indices = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
            D3D_OK);
  owned.push_back(indices);
  void* data = nullptr;
  ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
  const uint16_t list[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(data, list, sizeof list);
  ASSERT_EQ(indices->Unlock(), D3D_OK);
  // Vertices 0..3 cover the left half, 4..7 the right half.
  const RhwVertex v[8] = {{0, 0, 0.5f, 1, 0xFFFF0000u, 0, 0},  {8, 0, 0.5f, 1, 0xFFFF0000u, 0, 0},
                          {0, 16, 0.5f, 1, 0xFFFF0000u, 0, 0}, {8, 16, 0.5f, 1, 0xFFFF0000u, 0, 0},
                          {8, 0, 0.5f, 1, 0xFF00FF00u, 0, 0},  {16, 0, 0.5f, 1, 0xFF00FF00u, 0, 0},
                          {8, 16, 0.5f, 1, 0xFF00FF00u, 0, 0}, {16, 16, 0.5f, 1, 0xFF00FF00u, 0, 0}};
  ASSERT_EQ(buffer->Lock(0, sizeof v, &data, D3DLOCK_DISCARD), D3D_OK);
  std::memcpy(data, v, sizeof v);
  ASSERT_EQ(buffer->Unlock(), D3D_OK);
  begin();
  device->SetVertexDeclaration(rhwDeclaration);
  device->SetStreamSource(0, buffer, 0, sizeof(RhwVertex));
  device->SetIndices(indices);
  ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
  // Six indices from index 0 fit; from index 1 they would read past the end.
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 1, 2), D3DERR_INVALIDCALL);
  finish();
  EXPECT_EQ(pixel(3, 8), 0xFF000000u);
  EXPECT_EQ(pixel(12, 8), 0xFF00FF00u);
}

TEST_F(D3D9GlTest, PerspectiveProjectionPlacesGeometryWhereTheCameraSeesIt) {
  // A right-handed perspective projection (the camera looks down -z) with
  // horizontal and vertical scale 1, near 0.5 and far 100; a quad 2 x 2 at
  // z = -4 projects to ndc +-0.25, that is screen x and y from 6 to 10 on
  // 16 pixels: pixels 6..9.
  const float zn = 0.5f, zf = 100.0f;
  D3DMATRIX p{};
  p.m[0][0] = 1.0f;
  p.m[1][1] = 1.0f;
  p.m[2][2] = zf / (zn - zf);
  p.m[2][3] = -1.0f;
  p.m[3][2] = zn * zf / (zn - zf);
  device->SetTransform(D3DTS_PROJECTION, &p);
  device->SetRenderState(D3DRS_ZENABLE, 1);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  // Clockwise on screen as seen by this camera: top-left, top-right,
  // bottom-left, bottom-right in a strip.
  const LitVertex v[4] = {{-1, 1, -4, 0, 0, 1, 0xFFFF0000u, 0, 0},
                          {1, 1, -4, 0, 0, 1, 0xFFFF0000u, 1, 0},
                          {-1, -1, -4, 0, 0, 1, 0xFFFF0000u, 0, 1},
                          {1, -1, -4, 0, 0, 1, 0xFFFF0000u, 1, 1}};
  begin();
  drawStrip(v, litDeclaration);
  finish();
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const bool inside = x >= 6 && x <= 9 && y >= 6 && y <= 9;
      EXPECT_EQ(pixel(x, y), inside ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
    }
  }
}
