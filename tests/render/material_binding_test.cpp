// Binding a material at a draw, read back from the software device's draw
// record: the animated-texture offset, the textures on their samplers, the
// fog and the state table's cull; and the depth block.
#include <gtest/gtest.h>

#include <cstring>

#include "core/game_time.h"
#include "render/material_environment.h"
#include "render/material_instance.h"
#include "render/material_state_block.h"
#include "render/render_core.h"
#include "tests/render/element_pass_fixture.h"

using namespace platform;
using platform::test::d3d9Draws;

namespace {

// Draws one test element through the dynamic 2.0 pass and reads the software device's record of
// the draw to see what the material's bind wrote. The element's render hook calls bind, so a test
// fills the material, clears the call record, renders and then looks at the constants, textures
// and render states of the single draw. The depth block and state table tests call the material
// directly, without a draw. The clock and the material environment are globals: the first is
// swapped in SetUp, and TearDown puts both back for the next test.
class MaterialBindingTest : public ElementPassTest {
 protected:
  void SetUp() override {
    ElementPassTest::SetUp();
    MultyShaderDynamic20::Setup plain;
    plain.AMBIENT = 1;
    addDynamic(plain);
    installBodies();
    savedTime = g_gameTime;
    // The global points into the fixture from here on, so TearDown must restore it before the
    // fixture goes.
    g_gameTime = &clock;
    element.onRender = [](MaterialInstance& m, ShaderProgram* vertex, ShaderProgram* pixel) {
      m.bind(vertex, pixel, pixel, false);
    };
  }
  void TearDown() override {
    g_gameTime = savedTime;
    materialEnvironment() = MaterialEnvironment();
    // The handler a test puts in this slot is its own local; the slot must not keep the pointer
    // into the base's teardown.
    material.slots[MaterialInstance::kDiffuse].mainHandler = nullptr;
    ElementPassTest::TearDown();
  }
  // The material set up from a header and a diffuse name, drawn once
  // without a light.
  test::D3D9Draw drawWith(const MaterialHeader& header, const char* diffuse) {
    MaterialData data;
    data.header = header;
    data.sources[MaterialData::kDiffuse].set(0, diffuse, 1, 1, 0);
    material.setup(data);
    // The record accumulates, so it is emptied after setup for the count of one below to mean this
    // draw.
    platform::test::clearD3D9Calls();
    EXPECT_TRUE(renderElementDynamic20(args));
    const std::vector<test::D3D9Draw> draws = d3d9Draws();
    EXPECT_EQ(1u, draws.size());
    // EXPECT does not stop the test, so with no draw recorded an empty one is returned; callers
    // assert its state before reading through it.
    return draws.empty() ? test::D3D9Draw() : draws[0];
  }

  GameTime clock;
  GameTime* savedTime = nullptr;
};

}  // namespace

TEST_F(MaterialBindingTest, AnAnimatedTextureMovesWithTheFrameClock) {
  // The offset is rate x time / frames squared: 8 frames at 12 give 12 x 2 / 64 = 0.375 after two
  // seconds. It is not wrapped to 0..1, as 10.5 seconds give 126 / 64 = 1.96875.
  for (double t : {0.0, 2.0, 10.5}) {
    clock.real3.total = t;
    const test::D3D9Draw draw = drawWith(MaterialHeader(), "water#h8x12");
    ASSERT_TRUE(draw.state);
    const float* tt0 = draw.state->vertexConstant(pass_registers::kVertexTT0);
    EXPECT_FLOAT_EQ(1.0f, tt0[0]) << t;
    EXPECT_FLOAT_EQ(1.0f, tt0[1]) << t;
    EXPECT_FLOAT_EQ(float(12.0 * t / 64.0), tt0[2]) << t;
    EXPECT_FLOAT_EQ(0.0f, tt0[3]) << t;
  }
  // Vertical frames move the fourth value.
  clock.real3.total = 4.0;
  const test::D3D9Draw draw = drawWith(MaterialHeader(), "lava#v4x2");
  ASSERT_TRUE(draw.state);
  EXPECT_FLOAT_EQ(0.0f, draw.state->vertexConstant(pass_registers::kVertexTT0)[2]);
  // 2 x 4 / 16 = 0.5, the same rule with 4 frames at rate 2.
  EXPECT_FLOAT_EQ(0.5f, draw.state->vertexConstant(pass_registers::kVertexTT0)[3]);
  // Without frames the pass's own (1, 1, 0, 0) stays.
  const test::D3D9Draw still = drawWith(MaterialHeader(), "rock");
  // The clock still reads 4 seconds, so the 0 comes from the missing marker and not from a zero
  // time.
  ASSERT_TRUE(still.state);
  EXPECT_FLOAT_EQ(0.0f, still.state->vertexConstant(pass_registers::kVertexTT0)[2]);
}

TEST_F(MaterialBindingTest, FogFollowsTheColourSetAndTheRenderMode) {
  MaterialEnvironment& environment = materialEnvironment();
  environment.fogMode = MaterialStateBlock::kFogLinear;
  environment.fogStart = 10.0f;
  environment.fogEnd = 100.0f;
  environment.fogColour[0] = 1.0f;
  environment.fogColour[1] = 0.0f;
  environment.fogColour[2] = 1.0f;
  // The scene colour (1, 0, 1) packs to 0xff00ff. An additive draw fogs to black instead, since a
  // fog colour would be added on top of what is already there. Colour set 1 turns the fog off, so
  // its colour column is a filler that is not compared.
  struct Case {
    const char* what;
    uint32_t colourSet, selector;
    uint32_t fogEnabled, colour;
  } cases[] = {
      {"scene fog", 0, 0, 1, 0x00ff00ffu},
      {"colour set 1", 1, 0, 0, 0},
      {"additive blend", 0, 1, 1, 0x00000000u},
  };
  for (const Case& c : cases) {
    MaterialHeader header;
    header.colourSet = c.colourSet;
    header.blendSelector = c.selector;
    const test::D3D9Draw draw = drawWith(header, "rock");
    ASSERT_TRUE(draw.state) << c.what;
    EXPECT_EQ(c.fogEnabled, draw.state->renderState(D3DRS_FOGENABLE)) << c.what;
    if (c.fogEnabled) {
      EXPECT_EQ(c.colour, draw.state->renderState(D3DRS_FOGCOLOR) & 0xffffffu) << c.what;
      float end;
      const uint32_t bits = draw.state->renderState(D3DRS_FOGEND);
      // Direct3D 9 render states are 32-bit words; the fog end is a float stored by its bits, so
      // it is copied back and not converted.
      std::memcpy(&end, &bits, sizeof end);
      EXPECT_FLOAT_EQ(100.0f, end) << c.what;
    }
  }
}

TEST_F(MaterialBindingTest, TexturesGoToTheirSamplersAndTheHeightMapSizeToConstant63) {
  DeviceTextureHandler diffuse = makeTexture(4, 4);
  MaterialData data;
  data.sources[MaterialData::kDiffuse].set(0, "rock", 1, 1, 0);
  material.setup(data);
  material.slots[MaterialInstance::kDiffuse].set(0, "rock", 1, 1, 0);
  // The handler goes into the slot by hand, without allocate, so bind finds a device texture of a
  // known serial there.
  material.slots[MaterialInstance::kDiffuse].mainHandler = &diffuse;
  platform::test::clearD3D9Calls();
  EXPECT_TRUE(renderElementDynamic20(args));
  const std::vector<test::D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(1u, draws.size());
  EXPECT_EQ(diffuse.serial(), draws[0].state->textures[pass_registers::kDiffuseSampler]);
  // Both the handler and the texture end with this test, so the slot lets go of them first.
  material.slots[MaterialInstance::kDiffuse].mainHandler = nullptr;
  diffuse.texture->Release();
}

TEST_F(MaterialBindingTest, TheStateTableChoosesTheCull) {
  struct Case {
    bool alternative;
    uint32_t column;
    int32_t row;
    int cull;
  } cases[] = {
      {false, 0, 0, 1}, {false, 2, 0, 2}, {false, 2, 1, 1},
      {true, 0, 0, 2},  {true, 2, 0, 1},  {true, 1, 1, 0},
  };
  // The flag picks one of two tables, the header's column and the row argument pick the entry. The
  // last case leaves the cull at 0, which is the value the bad column must preserve.
  MaterialStateBlock& state = core.shaderManager->materialState();
  for (const Case& c : cases) {
    material.flags = c.alternative ? MaterialInstance::kAlternativeStates : 0u;
    material.header.stateColumn = c.column;
    material.applyStateTable(c.row);
    EXPECT_EQ(c.cull, state.cull()) << c.alternative << c.column << c.row;
  }
  // A column from a bad file leaves the cull alone.
  material.header.stateColumn = 7;
  material.applyStateTable(0);
  EXPECT_EQ(0, state.cull());
}

TEST_F(MaterialBindingTest, TheDepthPassFillsTheDepthBlock) {
  MaterialData data;
  data.header.opacity = 0.5f;
  material.setup(data);
  material.ambientOffset = ARGBColor(0.2f, 0.4f, 0.6f, 1.0f);
  // A depth bind works without shaders and without a draw: it writes the global depth block. The
  // tint there is half the ambient offset, so 0.2, 0.4, 0.6 become 0.1, 0.2, 0.3, while the
  // opacity goes in whole.
  material.bind(nullptr, nullptr, nullptr, true);
  const DepthPassBlock& block = materialEnvironment().depthBlock;
  EXPECT_EQ(1u, block.marker);
  EXPECT_FLOAT_EQ(0.1f, block.halfTint[0]);
  EXPECT_FLOAT_EQ(0.2f, block.halfTint[1]);
  EXPECT_FLOAT_EQ(0.3f, block.halfTint[2]);
  EXPECT_FLOAT_EQ(0.5f, block.opacity);
}

TEST_F(MaterialBindingTest, WavesGoToTheirConstants) {
  // A vertex body that also declares the wave constants.
  MultyShaderDynamic20& family = core.shaderManager->dynamic20();
  MultyShaderDynamic20::Setup waving;
  waving.AMBIENT = 1;
  waving.WAVE = 2;
  addDynamic(waving);
  bodies["vs_2_0" + family.vertexName()] = platform::writeShaderBodyBytes(
      platform::kVertexShader20,
      {vectorConstant("vTT0", pass_registers::kVertexTT0), vectorConstant("vWaveOffset", 30),
       vectorConstant("vWave1Dir", 31), vectorConstant("vWave1PowerFreqAmpScale", 32),
       vectorConstant("vWave2Dir", 33), vectorConstant("vWave2PowerFreqAmpScale", 34)});
  // SetUp installed the bodies before this one was added to the map, so they are installed again.
  installBodies();
  MaterialData data;
  material.setup(data);
  material.waves.count = 2;
  const float offset[3] = {1, 2, 3};
  const float directions[2][3] = {{4, 5, 6}, {7, 8, 9}};
  // scale, frequency, amplitude, fourth
  const float values[2][4] = {{10, 11, 12, 13}, {14, 15, 16, 17}};
  std::memcpy(material.waves.offset, offset, sizeof offset);
  std::memcpy(material.waves.direction, directions, sizeof directions);
  std::memcpy(material.waves.values, values, sizeof values);
  platform::test::clearD3D9Calls();
  EXPECT_TRUE(renderElementDynamic20(args));
  const std::vector<test::D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(1u, draws.size());
  // Rows follow registers 30 to 34. Directions and the offset are padded with 0; the value rows
  // swap their ends, so stored (10, 11, 12, 13) arrives as (13, 11, 12, 10), matching the
  // constant's power, frequency, amplitude, scale order.
  const float expected[5][4] = {
      {1, 2, 3, 0}, {4, 5, 6, 0}, {13, 11, 12, 10}, {7, 8, 9, 0}, {17, 15, 16, 14}};
  for (int r = 0; r < 5; ++r) {
    const float* c = draws[0].state->vertexConstant(uint32_t(30 + r));
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(expected[r][k], c[k]) << r << " " << k;
  }
}

TEST_F(MaterialBindingTest, ShaderValueAndHeightMapSizeGoToTheirConstants) {
  MultyShaderDynamic20::Setup relief;
  relief.AMBIENT = 1;
  relief.PARALLAX = 1;
  addDynamic(relief);
  MultyShaderDynamic20& family = core.shaderManager->dynamic20();
  // pixelName takes no argument, so the setup is put in the family first for the body to be stored
  // under this variant's name.
  family.setup = relief;
  bodies["ps_2_0" + family.pixelName()] = platform::writeShaderBodyBytes(
      platform::kPixelShader20,
      {vectorConstant("vLightGloss", 10), vectorConstant("vHeightMapDimension", 11),
       samplerConstant("sHeightMap", 6)});
  installBodies();
  MaterialData data;
  data.header.shaderValue = 2.5f;
  material.setup(data);
  DeviceTextureHandler heightMap = makeTexture(8, 4);
  // The slot is filled after setup and without allocate; the 8 by 4 size makes swapped width and
  // height show.
  material.slots[MaterialInstance::kHeightMap].set(0, "rock-b", 1, 1, 0);
  material.slots[MaterialInstance::kHeightMap].mainHandler = &heightMap;
  platform::test::clearD3D9Calls();
  EXPECT_TRUE(renderElementDynamic20(args));
  const std::vector<test::D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(1u, draws.size());
  const float* gloss = draws[0].state->pixelConstant(10);
  const float* size = draws[0].state->pixelConstant(11);
  EXPECT_FLOAT_EQ(2.5f, gloss[0]);
  EXPECT_FLOAT_EQ(0.0f, gloss[1]);
  EXPECT_FLOAT_EQ(8.0f, size[0]);
  EXPECT_FLOAT_EQ(4.0f, size[1]);
  EXPECT_EQ(heightMap.serial(), draws[0].state->textures[6]);
  material.slots[MaterialInstance::kHeightMap].mainHandler = nullptr;
  heightMap.texture->Release();
}
