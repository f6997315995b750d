// The OpenGL device against Direct3D 9's fixed-function rules where GL's
// own defaults differ: flat shading's first vertex, linear fog with equal
// start and end, the alpha test on 8-bit values, pre-transformed depths
// outside 0..1, destination alpha on targets with and without alpha, and
// what a clear covers.
#include "tests/platform/d3d9/d3d9_clear_cases.h"
#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"

using namespace platform;

namespace gl_rules {

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

class D3D9GlRulesTest : public D3D9GlTest {
 protected:
  // Draws `count` vertices as `primitives` primitives of `type`.
  void draw(D3DPRIMITIVETYPE type, const RhwVertex* vertices, uint32_t count,
            uint32_t primitives) {
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, count * sizeof(RhwVertex), &data, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(data, vertices, count * sizeof(RhwVertex));
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    device->SetVertexDeclaration(rhwDeclaration);
    device->SetStreamSource(0, buffer, 0, sizeof(RhwVertex));
    ASSERT_EQ(device->DrawPrimitive(type, 0, primitives), D3D_OK);
  }

  // A render-target texture's level 0 of `format`, drawn into from now on
  // without a depth surface (the automatic one is smaller).
  IDirect3DSurface9* useTarget(uint32_t width, uint32_t height, D3DFORMAT format) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format,
                                    D3DPOOL_DEFAULT, &t, nullptr),
              D3D_OK);
    if (!t) return nullptr;
    owned.push_back(t);
    IDirect3DSurface9* level = nullptr;
    EXPECT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
    owned.push_back(level);
    EXPECT_EQ(device->SetRenderTarget(0, level), D3D_OK);
    EXPECT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
    return level;
  }
};

}  // namespace gl_rules

using namespace gl_rules;

// Flat shading colours each triangle with its first vertex: 3i in a list,
// i in a strip and i + 1 in a fan; Gouraud shading interpolates. Pixel
// centres lie on integer coordinates, so the pixel (x, y) of the list's
// triangle (0,0) red, (16,0) green, (0,16) blue weighs green by x / 16 and
// blue by y / 16.
TEST_F(D3D9GlRulesTest, FlatShadingTakesEachTrianglesFirstVertex) {
  const RhwVertex list[6] = {{0, 0, 0.5f, 1, kRed, 0, 0},    {16, 0, 0.5f, 1, kGreen, 0, 0},
                             {0, 16, 0.5f, 1, kBlue, 0, 0},  {16, 16, 0.5f, 1, kWhite, 0, 0},
                             {16, 0, 0.5f, 1, kBlue, 0, 0},  {0, 16, 0.5f, 1, kRed, 0, 0}};
  // Triangles (v0 v1 v2) and (v1 v2 v3) of the strip.
  const RhwVertex strip[4] = {{0, 0, 0.5f, 1, kRed, 0, 0}, {16, 0, 0.5f, 1, kGreen, 0, 0},
                              {0, 16, 0.5f, 1, kBlue, 0, 0}, {16, 16, 0.5f, 1, kWhite, 0, 0}};
  // Triangles (v0 v1 v2), above the diagonal, and (v0 v2 v3), below it.
  const RhwVertex fan[4] = {{0, 0, 0.5f, 1, kWhite, 0, 0}, {16, 0, 0.5f, 1, kRed, 0, 0},
                            {16, 16, 0.5f, 1, kGreen, 0, 0}, {0, 16, 0.5f, 1, kBlue, 0, 0}};
  struct Probe {
    uint32_t x, y, flat, gouraud;
  };
  struct Case {
    const char* name;
    D3DPRIMITIVETYPE type;
    const RhwVertex* vertices;
    uint32_t count, primitives;
    Probe probes[2];
  } cases[] = {
      {"list", D3DPT_TRIANGLELIST, list, 6, 2,
       {{4, 2, kRed, argb(1, 1 - 6.0 / 16, 4.0 / 16, 2.0 / 16)},
        // (16,16) white, (16,0) blue, (0,16) red at (13, 12): white by
        // 9/16, blue by 4/16 and red by 3/16.
        {13, 12, kWhite, argb(1, 12.0 / 16, 9.0 / 16, 13.0 / 16)}}},
      {"strip", D3DPT_TRIANGLESTRIP, strip, 4, 2,
       {{4, 2, kRed, argb(1, 1 - 6.0 / 16, 4.0 / 16, 2.0 / 16)},
        // (16,0) green, (0,16) blue, (16,16) white at (13, 12): white by
        // 9/16, green by 4/16 and blue by 3/16.
        {13, 12, kGreen, argb(1, 9.0 / 16, 13.0 / 16, 12.0 / 16)}}},
      {"fan", D3DPT_TRIANGLEFAN, fan, 4, 2,
       // (0,0) white, (16,0) red, (16,16) green at (12, 3): white by 4/16,
       // red by 9/16 and green by 3/16.
       {{12, 3, kRed, argb(1, 13.0 / 16, 7.0 / 16, 4.0 / 16)},
        // (0,0) white, (16,16) green, (0,16) blue at (3, 12): white by
        // 4/16, green by 3/16 and blue by 9/16.
        {3, 12, kGreen, argb(1, 4.0 / 16, 7.0 / 16, 13.0 / 16)}}},
  };
  for (const Case& c : cases) {
    for (uint32_t mode : {uint32_t(D3DSHADE_FLAT), uint32_t(D3DSHADE_GOURAUD)}) {
      device->SetRenderState(D3DRS_SHADEMODE, mode);
      begin();
      draw(c.type, c.vertices, c.count, c.primitives);
      finish();
      for (const Probe& p : c.probes) {
        const uint32_t expected = mode == D3DSHADE_FLAT ? p.flat : p.gouraud;
        EXPECT_TRUE(nearColour(pixel(p.x, p.y), expected))
            << c.name << " " << (mode == D3DSHADE_FLAT ? "flat" : "gouraud") << " at " << p.x
            << "," << p.y;
      }
    }
  }
}

// Flat shading still interpolates the specular alpha: a stage that shows
// it as grey (specular added on, its colour black) ramps with x across a
// quad whose left vertices have specular alpha 0 and right ones 255, as
// Gouraud shading does.
TEST_F(D3D9GlRulesTest, FlatShadingInterpolatesTheSpecularAlpha) {
  struct Vertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
  };
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
      {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
      {0, 20, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 1},
      D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  owned.push_back(declaration);
  const Vertex v[4] = {{0, 0, 0.5f, 1, kRed, 0x00000000u},
                       {16, 0, 0.5f, 1, kGreen, 0xFF000000u},
                       {0, 16, 0.5f, 1, kBlue, 0x00000000u},
                       {16, 16, 0.5f, 1, kWhite, 0xFF000000u}};
  device->SetRenderState(D3DRS_SPECULARENABLE, 1);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_SPECULAR | D3DTA_ALPHAREPLICATE);
  for (uint32_t mode : {uint32_t(D3DSHADE_FLAT), uint32_t(D3DSHADE_GOURAUD)}) {
    device->SetRenderState(D3DRS_SHADEMODE, mode);
    begin();
    drawStrip(v, declaration);
    finish();
    for (uint32_t x : {2u, 9u, 13u}) {
      const double grey = x / 16.0;
      EXPECT_TRUE(nearColour(pixel(x, 3), argb(1, grey, grey, grey))) << mode << " at " << x;
      EXPECT_TRUE(nearColour(pixel(x, 12), argb(1, grey, grey, grey))) << mode << " at " << x;
    }
  }
}

// Linear fog with its start equal to its end: vertex fog fogs everything;
// table fog leaves a pixel whose depth lies below the end and fogs it from
// there. The quad's depth runs from 0 at the left edge to 1 at the right,
// so with identity transforms the pixel x has depth (x + 0.5) / 16.
TEST_F(D3D9GlRulesTest, LinearFogWithEqualStartAndEnd) {
  device->SetRenderState(D3DRS_FOGENABLE, 1);
  device->SetRenderState(D3DRS_FOGCOLOR, kBlue);
  device->SetRenderState(D3DRS_FOGSTART, floatBits(0.5f));
  device->SetRenderState(D3DRS_FOGEND, floatBits(0.5f));
  const LitVertex v[4] = {{-1, 1, 0, 0, 0, -1, kRed, 0, 0},
                          {1, 1, 1, 0, 0, -1, kRed, 1, 0},
                          {-1, -1, 0, 0, 0, -1, kRed, 0, 1},
                          {1, -1, 1, 0, 0, -1, kRed, 1, 1}};
  struct Case {
    D3DRENDERSTATETYPE modeState;
    uint32_t x;
    uint32_t expected;
  } cases[] = {
      {D3DRS_FOGVERTEXMODE, 1, kBlue},  {D3DRS_FOGVERTEXMODE, 7, kBlue},
      {D3DRS_FOGVERTEXMODE, 14, kBlue}, {D3DRS_FOGTABLEMODE, 1, kRed},
      {D3DRS_FOGTABLEMODE, 7, kRed},    {D3DRS_FOGTABLEMODE, 8, kBlue},
      {D3DRS_FOGTABLEMODE, 14, kBlue},
  };
  for (const Case& c : cases) {
    device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    device->SetRenderState(c.modeState, D3DFOG_LINEAR);
    begin();
    drawStrip(v, litDeclaration);
    finish();
    EXPECT_TRUE(nearColour(pixel(c.x, 5), c.expected)) << c.modeState << " at " << c.x;
  }
}

// The alpha test compares the pixel's alpha as the 8-bit value it is with
// the low byte of ALPHAREF, for every comparison, at a reference below,
// equal to and above an alpha of 0x80 taken from the vertex or from a
// texel.
TEST_F(D3D9GlRulesTest, AlphaTestComparesEightBitValuesExactly) {
  device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  IDirect3DTexture9* texel = texture(1, 1, {0x80FFFFFFu});
  struct Case {
    D3DCMPFUNC func;
    bool below, equal, above;  // drawn with the reference 0x7F, 0x80, 0x81
  } cases[] = {
      {D3DCMP_NEVER, false, false, false},     {D3DCMP_LESS, false, false, true},
      {D3DCMP_EQUAL, false, true, false},      {D3DCMP_LESSEQUAL, false, true, true},
      {D3DCMP_GREATER, true, false, false},    {D3DCMP_NOTEQUAL, true, false, true},
      {D3DCMP_GREATEREQUAL, true, true, false}, {D3DCMP_ALWAYS, true, true, true},
  };
  // The high bytes of the state are not part of the reference.
  const uint32_t refs[3] = {0x7F, 0x180, 0x81};
  for (bool fromTexture : {false, true}) {
    device->SetTexture(0, fromTexture ? texel : nullptr);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, fromTexture ? D3DTA_TEXTURE : D3DTA_DIFFUSE);
    const uint32_t vertexColour = fromTexture ? kWhite : 0x80FFFFFFu;
    // One frame: a row of two pixels for each comparison, a column of five
    // for each reference.
    begin();
    for (uint32_t row = 0; row < 8; ++row) {
      device->SetRenderState(D3DRS_ALPHAFUNC, cases[row].func);
      for (uint32_t column = 0; column < 3; ++column) {
        device->SetRenderState(D3DRS_ALPHAREF, refs[column]);
        drawRect(float(column * 5), float(row * 2), float(column * 5 + 5), float(row * 2 + 2),
                 0.5f, vertexColour);
      }
    }
    finish();
    for (uint32_t row = 0; row < 8; ++row) {
      const bool drawn[3] = {cases[row].below, cases[row].equal, cases[row].above};
      for (uint32_t column = 0; column < 3; ++column) {
        EXPECT_EQ(pixel(column * 5 + 2, row * 2 + 1), drawn[column] ? kWhite : kBlack)
            << (fromTexture ? "texel" : "vertex") << " func " << cases[row].func << " ref "
            << refs[column];
      }
    }
  }
}

// Every alpha value from 0 to 255 equals a reference of itself and lies
// neither above nor below it: one pixel for each value, rows of 16.
TEST_F(D3D9GlRulesTest, AlphaTestHoldsForEveryAlphaValue) {
  device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  struct Case {
    D3DCMPFUNC func;
    bool drawn;
  } cases[] = {{D3DCMP_EQUAL, true},
               {D3DCMP_NOTEQUAL, false},
               {D3DCMP_LESS, false},
               {D3DCMP_GREATER, false},
               {D3DCMP_GREATEREQUAL, true}};
  for (const Case& c : cases) {
    device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    begin();
    for (uint32_t a = 0; a < 256; ++a) {
      device->SetRenderState(D3DRS_ALPHAREF, a);
      const float x = float(a % 16), y = float(a / 16);
      drawRect(x, y, x + 1, y + 1, 0.5f, (a << 24) | 0xFFFFFFu);
    }
    finish();
    for (uint32_t a = 0; a < 256; ++a) {
      ASSERT_EQ(pixel(a % 16, a / 16), c.drawn ? kWhite : kBlack) << c.func << " alpha " << a;
    }
  }
}

// Pre-transformed vertices are not clipped by their depth: with the depth
// test off a quad whose z lies outside 0..1, wholly or at some corners,
// covers every pixel inside it.
TEST_F(D3D9GlRulesTest, PreTransformedDepthOutsideTheRangeIsDrawnWhole) {
  struct Case {
    float left, right;  // z at the left and right corners
  } cases[] = {{-0.5f, -0.5f}, {1.5f, 1.5f}, {-2.0f, 3.0f}, {0.5f, 1.25f}};
  for (const Case& c : cases) {
    const RhwVertex v[4] = {{2, 1, c.left, 1, kGreen, 0, 0},
                            {14, 1, c.right, 1, kGreen, 0, 0},
                            {2, 11, c.left, 1, kGreen, 0, 0},
                            {14, 11, c.right, 1, kGreen, 0, 0}};
    begin();
    drawStrip(v, rhwDeclaration);
    finish();
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        const bool inside = x >= 2 && x < 14 && y >= 1 && y < 11;
        ASSERT_EQ(pixel(x, y), inside ? kGreen : kBlack)
            << c.left << ".." << c.right << " at " << x << "," << y;
      }
    }
  }
}

// Destination alpha is the target's stored alpha on A8R8G8B8 and one on
// X8R8G8B8 (whatever alpha the clear or the draws gave), which also reads
// back opaque. A red source of alpha 0x80 over a blue target cleared with
// alpha 0x40.
TEST_F(D3D9GlRulesTest, DestinationAlphaOfTargetsWithAndWithoutAlpha) {
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  const double as = 128.0 / 255.0, ad = 64.0 / 255.0;
  struct Case {
    uint32_t src, dst;
    uint32_t withAlpha, withoutAlpha;  // the colour bytes
  } cases[] = {
      {D3DBLEND_DESTALPHA, D3DBLEND_ZERO, argb(0, ad, 0, 0), 0xFF0000u},
      {D3DBLEND_ONE, D3DBLEND_INVDESTALPHA, argb(0, 1, 0, 1 - ad), 0xFF0000u},
      {D3DBLEND_INVDESTALPHA, D3DBLEND_DESTALPHA, argb(0, 1 - ad, 0, ad), 0x0000FFu},
      // min(As, 1 - Ad): As on the first target, 0 on the second.
      {D3DBLEND_SRCALPHASAT, D3DBLEND_ONE, argb(0, as, 0, 1), 0x0000FFu},
  };
  for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
    IDirect3DSurface9* target = useTarget(24, 12, format);
    ASSERT_NE(target, nullptr);
    for (const Case& c : cases) {
      device->SetRenderState(D3DRS_SRCBLEND, c.src);
      device->SetRenderState(D3DRS_DESTBLEND, c.dst);
      ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x400000FFu, 1.0f, 0), D3D_OK);
      ASSERT_EQ(device->BeginScene(), D3D_OK);
      drawRect(3, 2, 20, 9, 0.5f, 0x80FF0000u);
      ASSERT_EQ(device->EndScene(), D3D_OK);
      const std::vector<uint32_t> pixels = readBack(target, 24, 12, format);
      ASSERT_EQ(pixels.size(), 24u * 12u);
      const uint32_t inside = pixels[5 * 24 + 17], outside = pixels[10 * 24 + 21];
      if (format == D3DFMT_A8R8G8B8) {
        EXPECT_TRUE(nearColour(inside & 0xFFFFFFu, c.withAlpha)) << c.src << " " << c.dst;
        EXPECT_EQ(outside, 0x400000FFu);
      } else {
        EXPECT_TRUE(nearColour(inside, 0xFF000000u | c.withoutAlpha)) << c.src << " " << c.dst;
        EXPECT_EQ(outside, 0xFF0000FFu);
      }
    }
  }
}

// A clear writes the viewport without a rectangle array (whatever the
// count), the parts of its rectangles inside the viewport, nothing for a
// count of 0 with an array, all of it kept to the scissor rectangle while
// the scissor test is on; a refused clear writes nothing.
TEST_F(D3D9GlRulesTest, ClearCoversTheViewportOrItsRectangles) {
  IDirect3DSurface9* target =
      useTarget(clear_cases::kWidth, clear_cases::kHeight, D3DFMT_A8R8G8B8);
  ASSERT_NE(target, nullptr);
  constexpr uint32_t kBase = 0x20304050u, kMark = 0xC0A08060u;
  for (const clear_cases::Case& c : clear_cases::cases()) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kBase, 1.0f, 0), D3D_OK);
    EXPECT_EQ(clear_cases::run(device, c, kMark), c.result) << c.name;
    const std::vector<uint32_t> pixels =
        readBack(target, clear_cases::kWidth, clear_cases::kHeight, D3DFMT_A8R8G8B8);
    ASSERT_EQ(pixels.size(), size_t(clear_cases::kWidth) * clear_cases::kHeight);
    for (int32_t y = 0; y < int32_t(clear_cases::kHeight); ++y) {
      for (int32_t x = 0; x < int32_t(clear_cases::kWidth); ++x) {
        ASSERT_EQ(pixels[size_t(y) * clear_cases::kWidth + x],
                  clear_cases::written(c, x, y) ? kMark : kBase)
            << c.name << " at " << x << "," << y;
      }
    }
  }
}

// Depth and stencil clears need a depth surface, and stencil one with
// stencil bits; a count of 1 without an array clears the depth of the
// whole viewport, which a draw behind it then shows.
TEST_F(D3D9GlRulesTest, DepthAndStencilClearsFollowTheDepthSurface) {
  IDirect3DSurface9* d16 = nullptr;
  ASSERT_EQ(device->CreateDepthStencilSurface(16, 16, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, false,
                                              &d16, nullptr),
            D3D_OK);
  owned.push_back(d16);
  IDirect3DSurface9* automatic = nullptr;
  ASSERT_EQ(device->GetDepthStencilSurface(&automatic), D3D_OK);
  owned.push_back(automatic);
  ASSERT_EQ(device->SetDepthStencilSurface(d16), D3D_OK);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->SetDepthStencilSurface(automatic), D3D_OK);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0), D3D_OK);

  device->SetRenderState(D3DRS_ZENABLE, 1);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  begin();
  const D3DVIEWPORT9 part{2, 3, 9, 5, 0.0f, 1.0f};
  device->SetViewport(&part);
  ASSERT_EQ(device->Clear(1, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0), D3D_OK);
  const D3DVIEWPORT9 whole{0, 0, 16, 16, 0.0f, 1.0f};
  device->SetViewport(&whole);
  drawRect(0, 0, 16, 16, 0.5f, kGreen);
  finish();
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const bool cleared = x >= 2 && x < 11 && y >= 3 && y < 8;
      ASSERT_EQ(pixel(x, y), cleared ? kBlack : kGreen) << x << "," << y;
    }
  }
}
