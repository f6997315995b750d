// The sample's sky programs on the OpenGL device: the dome's vertex
// programs of one, two and three layers with their texture transforms, the
// pixel programs' layer sums (each texture times its tint, the stars added,
// the clouds laid over by their alpha), and the exponential-squared fog the
// device lays over them by the eye distance; and the plain colour
// programs. Expected pixels are worked out by hand from the programs'
// arithmetic and Direct3D 9's fog formula.
#include <cmath>

#include "tests/tools/sample_shader_fixture.h"

using namespace platform;

namespace sky_programs_test {

// The dome's vertex: position and one coordinate set.
struct DomeVertex {
  float x, y, z;
  float u, v;
};

// Two texels a texture: the left half of u (0 to 0.5) and the right half.
// The main texture: left (r 0.4, g 0.6, b 0.8, a 0.2), right (1, 0.2, 0,
// a 0.8); the clouds: left (0, 0.4, 1, a 0.6), right (0.2, 0.2, 0.2, a 0).
constexpr uint32_t kMainLeft = 0x336699CCu, kMainRight = 0xCCFF3300u;
constexpr uint32_t kCloudsLeft = 0x990066FFu, kCloudsRight = 0x00333333u;

// Every vertex at (u, v) = (0.25, 0.5): a transform picks the texel.
constexpr float kLeft[4] = {1, 1, 0, 0};     // u 0.25
constexpr float kRight[4] = {1, 1, 0.5f, 0};  // u 0.75, by the offset
constexpr float kScaled[4] = {3, 1, 0, 0};   // u 0.75, by the scale
constexpr float kWrapped[4] = {5, 1, 0, 0};  // u 1.25, wrapped to 0.25

// Tints of the first, second and third layers.
const std::vector<float> kTint0 = {0.6f, 1.0f, 0.25f, 0}, kTint1 = {0.5f, 0.75f, 1.0f, 0},
                         kTint2 = {1.0f, 0.5f, 0.6f, 0};

struct LayerCase {
  const char* name;
  sample_shaders::Defines defines;  // of sky_layers.psh
  int layers;
  const float* transforms[3];
  bool mainOnSecondSampler;  // else the clouds
  uint32_t rgb;              // expected
};

class SampleSkyProgramsTest : public SampleShaderTest {
 protected:
  void SetUp() override {
    SampleShaderTest::SetUp();
    if (HasFatalFailure()) return;
    const D3DVERTEXELEMENT9 dome[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    ASSERT_EQ(device->CreateVertexDeclaration(dome, &domeDeclaration), D3D_OK);
    owned.push_back(domeDeclaration);
    main = texture(2, 1, {kMainLeft, kMainRight});
    clouds = texture(2, 1, {kCloudsLeft, kCloudsRight});
    for (uint32_t s = 0; s < 2; ++s) {
      device->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
      device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    }
  }

  // The dome programs of `layers` layers with the transforms, drawn over
  // the whole target at eye distance `distance` (the clip w).
  void drawLayers(int layers, const float* const* transforms, float distance) {
    useVertex("sky_layers.vsh", {{"LAYERS", std::to_string(layers)}});
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = distance;
    setMatrix(vertexProgram, "mWorldViewProjection", m);
    for (int i = 0; i < layers; ++i) {
      const float* t = transforms[i];
      setVector(vertexProgram, "vTT" + std::to_string(i), t[0], t[1], t[2], t[3]);
    }
    const DomeVertex quad[4] = {{-1, 1, 0.5f, 0.25f, 0.5f},
                                {1, 1, 0.5f, 0.25f, 0.5f},
                                {-1, -1, 0.5f, 0.25f, 0.5f},
                                {1, -1, 0.5f, 0.25f, 0.5f}};
    drawStrip(quad, domeDeclaration);
  }

  // The pixel program of `defines` with the first `layers` tints and the
  // main texture on its first sampler, `second` on its second (if any).
  void useLayerPixels(const sample_shaders::Defines& defines, int layers,
                      IDirect3DTexture9* second) {
    usePixel("sky_layers.psh", defines);
    static const char* const kTints[3] = {"vColorMain", "vColorDiffuse", "vColorSpecular"};
    const std::vector<float>* tints[3] = {&kTint0, &kTint1, &kTint2};
    for (int i = 0; i < layers; ++i) {
      const std::vector<float>& t = *tints[i];
      setVector(pixelProgram, kTints[i], t[0], t[1], t[2], t[3]);
    }
    device->SetTexture(sampler(pixelProgram, "sDiffuseMap"), main);
    if (layers > 1) device->SetTexture(sampler(pixelProgram, "sLightMap"), second);
  }

  static void expectRgb(uint32_t want, uint32_t got, const std::string& what) {
    for (int shift : {16, 8, 0}) {
      const int w = int((want >> shift) & 0xFF), g = int((got >> shift) & 0xFF);
      EXPECT_NEAR(w, g, 1) << what << " channel " << shift / 8 << ": want " << std::hex << want
                           << " got " << got;
    }
  }

  IDirect3DVertexDeclaration9* domeDeclaration = nullptr;
  IDirect3DTexture9* main = nullptr;
  IDirect3DTexture9* clouds = nullptr;
};

TEST_F(SampleSkyProgramsTest, EachProgramSumsItsLayersAsTheStagesDo) {
  const LayerCase cases[] = {
      // Sky: main left x tint 0 = (0.4 x 0.6, 0.6, 0.8 x 0.25) = (0.24, 0.6,
      // 0.2) -> (61, 153, 51).
      {"sky", {}, 1, {kLeft}, false, 0x3D9933u},
      // The scale picks the right texel: (0.6, 0.2, 0) -> (153, 51, 0).
      {"sky scaled", {}, 1, {kScaled}, false, 0x993300u},
      // A repeat of the texture wraps back to the left texel.
      {"sky wrapped", {}, 1, {kWrapped}, false, 0x3D9933u},
      // Stars: the right texel's alpha 0.8 x tint 0 = (0.48, 0.8, 0.2) ->
      // (122, 204, 51).
      {"stars", {{"BASE_ALPHA", "1"}}, 1, {kRight}, false, 0x7ACC33u},
      // Sky + stars: (0.24, 0.6, 0.2) + 0.8 x tint 1 (0.4, 0.6, 0.8) =
      // (0.64, 1.2, 1.0), clamped -> (163, 255, 255).
      {"sky and stars", {{"ADD_STARS", "1"}}, 2, {kLeft, kRight}, true, 0xA3FFFFu},
      // Sky + clouds: clouds left x tint 1 = (0, 0.3, 1) at alpha 0.6 over
      // (0.24, 0.6, 0.2): (0.096, 0.42, 0.68) -> (24, 107, 173).
      {"sky and clouds", {{"CLOUDS", "2"}}, 2, {kLeft, kLeft}, false, 0x186BADu},
      // Clouds of alpha 0 leave the sky as it is.
      {"sky under clear clouds", {{"CLOUDS", "2"}}, 2, {kLeft, kRight}, false, 0x3D9933u},
      // Stars + clouds: main left alpha 0.2 x tint 0 = (0.12, 0.2, 0.05);
      // clouds (0, 0.3, 1) at 0.6 over them: (0.048, 0.26, 0.62) -> (12, 66,
      // 158).
      {"stars and clouds", {{"BASE_ALPHA", "1"}, {"CLOUDS", "2"}}, 2, {kLeft, kLeft}, false,
       0x0C429Eu},
      // Sky + stars + clouds: the stars from the main texture on the first
      // sampler at the second transform: (0.24, 0.6, 0.2) + 0.8 x (0.5,
      // 0.75, 1) = (0.64, 1, 1) clamped; clouds left x tint 2 = (0, 0.2,
      // 0.6) at 0.6 over them: (0.256, 0.52, 0.76) -> (65, 133, 194).
      // Without the clamp green would be 0.6 (153).
      {"sky, stars and clouds", {{"ADD_STARS", "1"}, {"CLOUDS", "3"}}, 3,
       {kLeft, kRight, kLeft}, false, 0x4185C2u},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    useLayerPixels(c.defines, c.layers, c.mainOnSecondSampler ? main : clouds);
    begin(kClear);
    drawLayers(c.layers, c.transforms, 1.0f);
    finish();
    expectRgb(c.rgb, pixel(8, 8), c.name);
    expectRgb(c.rgb, pixel(0, 15), c.name);
  }
}

TEST_F(SampleSkyProgramsTest, TheFogThickensWithTheEyeDistanceTowardsTheHorizonColour) {
  // Exponential squared table fog of density 0.002 towards (0.8, 0.8, 1),
  // by the eye distance (a projection with w from the view depth): the
  // factor f = exp(-(0.002 d)^2) keeps f of the sky layer (0.24, 0.6, 0.2)
  // and takes 1 - f of the fog colour.
  const float density = 0.002f;
  uint32_t bits;
  std::memcpy(&bits, &density, 4);
  D3DMATRIX projection{};
  projection.m[0][0] = projection.m[1][1] = projection.m[2][2] = projection.m[2][3] = 1.0f;
  device->SetTransform(D3DTS_PROJECTION, &projection);
  device->SetRenderState(D3DRS_FOGENABLE, 1);
  device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP2);
  device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
  device->SetRenderState(D3DRS_FOGDENSITY, bits);
  device->SetRenderState(D3DRS_FOGCOLOR, 0xFFCCCCFFu);
  useLayerPixels({}, 1, nullptr);
  struct FogCase {
    float distance;
    uint32_t rgb;
  };
  // d 300: f = 0.6977: (104.4, 168.4, 112.7); d 1000: f = 0.0183: (201.4,
  // 203.1, 251.3); d 1: no fog to speak of: (61, 153, 51).
  const FogCase cases[] = {{300.0f, 0x68A871u}, {1000.0f, 0xC9CBFBu}, {1.0f, 0x3D9933u}};
  for (const FogCase& c : cases) {
    SCOPED_TRACE(c.distance);
    begin(kClear);
    drawLayers(1, std::vector<const float*>{kLeft}.data(), c.distance);
    finish();
    expectRgb(c.rgb, pixel(8, 8), "fog");
  }
}

TEST_F(SampleSkyProgramsTest, TheColourProgramsDrawTheirConstantOrTintTheirTexture) {
  // oPos = v0 x mWorldViewProjection (the identity here); the vertex
  // programs hand vColorMain on as the diffuse colour, the textured one
  // the coordinates too.
  D3DMATRIX identity{};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  const DomeVertex quad[4] = {{-1, 1, 0.5f, 0.75f, 0.5f},
                              {1, 1, 0.5f, 0.75f, 0.5f},
                              {-1, -1, 0.5f, 0.75f, 0.5f},
                              {1, -1, 0.5f, 0.75f, 0.5f}};
  struct ColourCase {
    const char* name;
    bool texturedVertex;
    int pixelProgram;  // 0 none (the stage's diffuse), 1 the colour, 2 the tinted texture
    uint32_t rgb;
  };
  // The constant (0.2, 0.4, 0.6); the tinted texture: main right (1, 0.2,
  // 0) x (0.2, 0.4, 0.6) = (0.2, 0.08, 0) -> (51, 20, 0).
  const ColourCase cases[] = {{"diffuse", false, 0, 0x336699u},
                              {"colour", false, 1, 0x336699u},
                              {"tinted texture", true, 2, 0x331400u}};
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    useVertex("colour.vsh", {{"TEXTURED", c.texturedVertex ? "1" : "0"}});
    setMatrix(vertexProgram, "mWorldViewProjection", identity);
    setVector(vertexProgram, "vColorMain", 0.2f, 0.4f, 0.6f, 1.0f);
    if (c.pixelProgram == 0) {
      device->SetPixelShader(nullptr);
      device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    } else {
      usePixel("colour.psh", {{"TEXTURED", c.pixelProgram == 2 ? "1" : "0"}});
      setVector(pixelProgram, "vColorMain", 0.2f, 0.4f, 0.6f, 1.0f);
      if (c.pixelProgram == 2) device->SetTexture(sampler(pixelProgram, "sDiffuseMap"), main);
    }
    begin(kClear);
    drawStrip(quad, domeDeclaration);
    finish();
    expectRgb(c.rgb, pixel(8, 8), c.name);
  }
}

}  // namespace sky_programs_test
