// What reaches the OpenGL device's shader programs: vertex inputs matched
// to the declaration by usage and index with Direct3D's element types and
// defaults, and constants, uploaded only when they changed, through the
// whole 256 vertex registers.
#include "tests/platform/d3d9_gl/gl_device_shader_fixture.h"

using namespace platform;

namespace {

// Draws through vertex shaders on the OpenGL device and reads pixels back, so that a wrong input,
// default or constant shows up as a wrong colour. The constant tests set shaders and registers,
// then call begin, drawClipQuad and finish before looking at a pixel. The element type test
// instead draws into the surface from colourTarget, with a second vertex stream and its own scene
// calls. Bindings and constants stay on the device from one draw to the next, so each loop sets
// again whatever its cases vary.
class GlDeviceShaderInputTest : public GlDeviceShaderTest {
 protected:
  // An A8R8G8B8 render target the size of the back buffer, so every
  // channel (alpha too) can be read back.
  IDirect3DSurface9* colourTarget() {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &t, nullptr),
              D3D_OK);
    // The texture and its level 0 surface each hold their own reference, so both go into the owned
    // list to be released separately.
    owned.push_back(t);
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
    owned.push_back(s);
    return s;
  }
};

// Each case puts one element in stream 1, multiplies it by c0 in the vertex shader and passes the
// product through as the colour. The reports are compared as well, so a case without a line must
// draw silently.
TEST_F(GlDeviceShaderInputTest, EachElementTypeReachesItsInputAsDirect3DReadsIt) {
  struct Case {
    const char* what;
    uint8_t type;
    uint8_t usage, usageIndex;        // of the element
    const char* dcl;                  // the shader's dcl of v1
    uint8_t bytes[16];
    // Brings raw integers into the 0 to 1 colour range. SHORT2 scales just x and y, so the
    // filled-in z and w stay visible: (51, 204, 0, 1) becomes (0.2, 0.8, 0, 1), which is
    // 0xFF33CC00.
    float scale[4];                   // the input times this is the colour
    uint32_t expected;
    const char* line = nullptr;       // what the device reports of the draw
  };
  auto f = [](float a, float b, float c, float d, uint8_t* out) {
    const float v[4] = {a, b, c, d};
    std::memcpy(out, v, 16);
  };
  // Not const, because the float cases get their bytes after this table, by position. Inserting a
  // case before the last one means renumbering the indices 4 to 8 used there.
  Case cases[] = {
      // 0xFF336699 as bytes B, G, R, A, normalised.
      {"D3DCOLOR", D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TEXCOORD, 0, "dcl_texcoord",
       {0x99, 0x66, 0x33, 0xFF}, {1, 1, 1, 1}, 0xFF336699u},
      {"UBYTE4, not normalised", D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0,
       "dcl_blendindices", {51, 102, 153, 255},
       {1 / 255.0f, 1 / 255.0f, 1 / 255.0f, 1 / 255.0f}, 0xFF336699u},
      // (51, 204) with z 0 and w 1 added.
      {"SHORT2", D3DDECLTYPE_SHORT2, D3DDECLUSAGE_TEXCOORD, 1, "dcl_texcoord1",
       {51, 0, 204, 0}, {1 / 255.0f, 1 / 255.0f, 1, 1}, 0xFF33CC00u},
      // (51, -5, 153, 255): the negative green clamps to 0.
      {"SHORT4", D3DDECLTYPE_SHORT4, D3DDECLUSAGE_BLENDWEIGHT, 0, "dcl_blendweight",
       {51, 0, 0xFB, 0xFF, 153, 0, 255, 0}, {1 / 255.0f, 1 / 255.0f, 1 / 255.0f, 1 / 255.0f},
       0xFF330099u},
      {"FLOAT1", D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_NORMAL, 0, "dcl_normal", {},
       {1, 1, 1, 1}, 0xFF330000u},
      {"FLOAT2", D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TANGENT, 0, "dcl_tangent", {},
       {1, 1, 1, 1}, 0xFF336600u},
      {"FLOAT3", D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0, "dcl_binormal", {},
       {1, 1, 1, 1}, 0xFF336699u},
      {"FLOAT4", D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_COLOR, 1, "dcl_color1", {},
       {1, 1, 1, 1}, 0x80336699u},
      // The shader reads texcoord 3, the declaration gives texcoord 2:
      // the input reads (0, 0, 0, 1).
      {"no element of the usage and index", D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, 2,
       "dcl_texcoord3", {}, {1, 1, 1, 1}, 0xFF000000u,
       "OpenGL device: a vertex shader reads an input (usage, index 5, 3) the declaration "
       "does not give; it reads (0, 0, 0, 1)"},
  };
  // The device's lines, each kind reported again in this test.
  struct Reports {
    // Takes the place of the fixture's reporter for this test. The callback holds a pointer to
    // this local object, so the destructor removes it, also when an ASSERT leaves the test early.
    std::vector<std::string> lines;
    Reports() {
      setPlatformReporter([this](const std::string& line) { lines.push_back(line); });
      test::forgetPlatformReports();
    }
    ~Reports() { setPlatformReporter(nullptr); }
  } reports;
  // The 7s lie past the end of the shorter types. If one were read as a component, its channel
  // would clamp to 255 instead of showing the default 0.
  f(0.2f, 7, 7, 7, cases[4].bytes);
  f(0.2f, 0.4f, 7, 7, cases[5].bytes);
  f(0.2f, 0.4f, 0.6f, 7, cases[6].bytes);
  f(0.2f, 0.4f, 0.6f, 128 / 255.0f, cases[7].bytes);
  // Nonzero data that must not arrive: the shader asks for another usage index, so black with
  // alpha 1 is expected, not grey.
  f(0.5f, 0.5f, 0.5f, 0.5f, cases[8].bytes);
  IDirect3DSurface9* target = colourTarget();
  IDirect3DVertexBuffer9* inputs = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &inputs, nullptr), D3D_OK);
  owned.push_back(inputs);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    reports.lines.clear();
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
        {1, 0, k.type, 0, k.usage, k.usageIndex}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    owned.push_back(declaration);
    void* data = nullptr;
    ASSERT_EQ(inputs->Lock(0, 64, &data, 0), D3D_OK);
    // All four vertices get the same 16 bytes, so interpolation cannot alter the value. The stride
    // is 16 for every type, and shorter elements leave the rest as padding.
    for (int i = 0; i < 4; ++i) std::memcpy(static_cast<uint8_t*>(data) + i * 16, k.bytes, 16);
    inputs->Unlock();
    device->SetVertexShader(vertexShader(std::string("vs_2_0\ndcl_position v0\n") + k.dcl +
                                         " v1\nmov oPos, v0\nmul oD0, v1, c0\n"));
    device->SetPixelShader(colourPixels());
    device->SetVertexShaderConstantF(0, k.scale, 1);
    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    // Grey with alpha 0 matches none of the expected colours, so a draw that leaves no pixels
    // fails the case.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00808080u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    const float quad[4][4] = {{-1, 1, 0.5f, 1}, {1, 1, 0.5f, 1}, {-1, -1, 0.5f, 1},
                              {1, -1, 0.5f, 1}};
    ASSERT_EQ(buffer->Lock(0, sizeof quad, &data, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(data, quad, sizeof quad);
    buffer->Unlock();
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, buffer, 0, 16);
    device->SetStreamSource(1, inputs, 0, 16);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<uint32_t> pixels = readBack(target, kWidth, kHeight, D3DFMT_A8R8G8B8);
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
    EXPECT_TRUE(nearColour(pixels[8 * kWidth + 8], k.expected));
    EXPECT_EQ(k.line ? std::vector<std::string>{k.line} : std::vector<std::string>{},
              reports.lines);
  }
  // Unbinds the extra stream, which the other draws in this fixture do not use.
  device->SetStreamSource(1, nullptr, 0, 0);
}

// Five side-by-side strips each record which constants their draw saw, while the upload counter
// shows how much was sent.
TEST_F(GlDeviceShaderInputTest, ConstantsChangedBetweenDrawsAndOnlyThoseAreSent) {
  // oD0 = c5 (vertex); oC0 = v0 + c1 (pixel).
  IDirect3DVertexShader9* colourFromConstant =
      vertexShader("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD0, c5\n");
  IDirect3DVertexShader9* plain = passThrough();
  IDirect3DPixelShader9* addConstant = pixelShader("ps_2_0\ndcl v0\nadd oC0, v0, c1\n");
  device->SetPixelShader(addConstant);
  const float red[4] = {0.2f, 0, 0, 1}, green[4] = {0, 0.6f, 0, 1}, blue[4] = {0, 0, 0.4f, 0};
  device->SetPixelShaderConstantF(1, blue, 1);
  device->SetVertexShaderConstantF(5, red, 1);
  begin(kClear);
  device->SetVertexShader(colourFromConstant);
  drawClipQuad(-1, -1, -0.5f, 1, 0.5f, 0);
  // Taken after the first draw, so the initial sending of c5 and c1 is not counted below.
  const uint64_t first = gl9().constantUploads();
  device->SetVertexShaderConstantF(5, green, 1);
  drawClipQuad(-0.5f, -1, 0, 1, 0.5f, 0);
  // Only the vertex register changed.
  EXPECT_EQ(first + 1, gl9().constantUploads());
  // Setting the value the register already holds must not cause an upload.
  device->SetVertexShaderConstantF(5, green, 1);
  drawClipQuad(0, -1, 0.5f, 1, 0.5f, 0);
  EXPECT_EQ(first + 1, gl9().constantUploads());
  // Another program draws in between; the first gets the one register
  // changed since it last drew.
  device->SetVertexShader(plain);
  drawClipQuad(0.5f, -1, 0.75f, 1, 0.5f, 0xFF000000u);
  // Read again here, since the plain program's draw may send constants of its own.
  const uint64_t other = gl9().constantUploads();
  // Set while the plain shader is still bound: the register belongs to the device, and the other
  // program must pick up the change at its next draw.
  device->SetVertexShaderConstantF(5, red, 1);
  device->SetVertexShader(colourFromConstant);
  drawClipQuad(0.75f, -1, 1, 1, 0.5f, 0);
  EXPECT_EQ(other + 1, gl9().constantUploads());
  finish();
  // The strips cover columns 0-3, 4-7, 8-11, 12-13 and 14-15. Each sum adds blue 0.4 from c1, so
  // the first is (0.2, 0, 0.4).
  EXPECT_TRUE(nearColour(pixel(1, 8), argb(1, 0.2, 0, 0.4)));
  EXPECT_TRUE(nearColour(pixel(5, 8), argb(1, 0, 0.6, 0.4)));
  EXPECT_TRUE(nearColour(pixel(9, 8), argb(1, 0, 0.6, 0.4)));
  EXPECT_TRUE(nearColour(pixel(13, 8), argb(1, 0, 0, 0.4)));
  EXPECT_TRUE(nearColour(pixel(15, 8), argb(1, 0.2, 0, 0.4)));
}

TEST_F(GlDeviceShaderInputTest, BooleanAndIntegerConstantsSteerTheVertexShader) {
  // oD0.x: c0 when b3 is set, else c1; oD0.y: c2.y added i2.x times.
  device->SetVertexShader(vertexShader(
      "vs_2_0\n"
      "def c2, 0, 0.25, 0, 0\n"
      "def c3, 0, 0, 0, 1\n"
      "dcl_position v0\n"
      "mov oPos, v0\n"
      "mov r0, c3\n"
      "if b3\n"
      "  mov r0.x, c0.x\n"
      "else\n"
      "  mov r0.x, c1.x\n"
      "endif\n"
      "rep i2\n"
      "  add r0.y, r0.y, c2.y\n"
      "endrep\n"
      "mov oD0, r0\n"));
  device->SetPixelShader(colourPixels());
  const float choices[8] = {0.2f, 0, 0, 0, 0.6f, 0, 0, 0};
  device->SetVertexShaderConstantF(0, choices, 2);
  struct Case {
    int32_t flag;
    int32_t repeats;
    double red, green;
  };
  // With flag 0 and 3 repeats, red comes from c1.x = 0.6 and green is 3 * 0.25 = 0.75. Zero
  // repeats must skip the loop body and leave green at 0.
  const Case cases[] = {{1, 3, 0.2, 0.75}, {0, 3, 0.6, 0.75}, {0, 1, 0.6, 0.25}, {1, 0, 0.2, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.flag * 10 + k.repeats);
    device->SetVertexShaderConstantB(3, &k.flag, 1);
    // rep takes its count from x; the other components do not affect it.
    const int32_t count[4] = {k.repeats, 0, 1, 0};
    device->SetVertexShaderConstantI(2, count, 1);
    begin(kClear);
    drawClipQuad(-1, -1, 1, 1, 0.5f, 0);
    finish();
    EXPECT_TRUE(nearColour(pixel(8, 8), argb(1, k.red, k.green, 0)));
  }
  // The getters must return what the last case set: flag 1 and count 0.
  int32_t flag = 0;
  int32_t count[4] = {};
  EXPECT_EQ(D3D_OK, device->GetVertexShaderConstantB(3, &flag, 1));
  EXPECT_EQ(1, flag);
  EXPECT_EQ(D3D_OK, device->GetVertexShaderConstantI(2, count, 1));
  EXPECT_EQ(0, count[0]);
  // There are 16 boolean and 16 integer registers, 0 to 15. Two booleans from 15 would run to 16,
  // and integer 16 is already past the end.
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetVertexShaderConstantB(15, &flag, 2));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetPixelShaderConstantI(16, count, 1));
}

TEST_F(GlDeviceShaderInputTest, EveryVertexRegisterUpToTheLastReachesTheShader) {
  // A palette of 78 bones takes registers up to 4 + 234; the last of the
  // 256 is read here.
  for (uint32_t reg : {0u, 31u, 32u, 237u, 255u}) {
    SCOPED_TRACE(reg);
    device->SetVertexShader(vertexShader("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD0, c" +
                                         std::to_string(reg) + "\n"));
    device->SetPixelShader(colourPixels());
    // The colour encodes the register number: c237 gives red 237 / 255 and blue 18 / 255, so a
    // value from a distant register shows.
    const float value[4] = {reg / 255.0f, 0.5f, 1.0f - reg / 255.0f, 1};
    device->SetVertexShaderConstantF(reg, value, 1);
    begin(kClear);
    drawClipQuad(-1, -1, 1, 1, 0.5f, 0);
    finish();
    EXPECT_TRUE(nearColour(pixel(8, 8), argb(1, reg / 255.0, 0.5, 1.0 - reg / 255.0)));
  }
}

}  // namespace
