// Drawing the scene sky, read from what the device recorded: the programs
// and layers chosen by weather and visible colours, the layer transforms
// and tints, the dome at the camera, the states and fog, the horizon colour
// in the debug colour, and the fixed-function stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera/scene_camera.h"
#include "core/memory_stream.h"
#include "platform/d3d9_software/software_resources.h"
#include "render/shader_manager.h"
#include "render/video_system.h"
#include "tests/world/sky_draw_fixture.h"
#include "world/scene.h"
#include "world/scene_sky.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

enum Layer { kNone, kSky, kStars, kClouds, kRain };

class SceneSkyDrawTest : public SkyDrawTest {
 protected:
  void SetUp() override {
    SkyDrawTest::SetUp();
    if (HasFatalFailure()) return;
    g_video->profile().resWidth = 1024;
    g_video->profile().details = 2;
    ZelkSkyDataInstance data;
    for (int mode = 0; mode < kSkyLightModes; ++mode) {
      for (int weather = 0; weather < kSkyWeathers; ++weather) {
        data.records[mode * 4 + weather].applyPreset(mode);
      }
    }
    // The night's clouds of fog weather are black: stars alone.
    setColour(data.records[LightSetMode_Night * 4 + SkyWeather_Fog].cloudsColour, 0.0f);
    // The day's fog has a black sky: the row of sky, stars and clouds.
    setColour(data.records[LightSetMode_Day * 4 + SkyWeather_Fog].skyColour, 0.0f);
    // The morning's clouds are black: sky alone.
    setColour(data.records[LightSetMode_Morning * 4 + SkyWeather_Clouds].starsColour, 0.0f);
    setColour(data.records[LightSetMode_Morning * 4 + SkyWeather_Clouds].cloudsColour, 0.0f);
    for (SkyRecord& record : data.records) record.skyFog = 0.004f;
    data.records[LightSetMode_Evening * 4 + SkyWeather_Clear].horizonColour[0] = 1.5f;
    MemoryStream stream;
    ASSERT_EQ(1728, data.write(stream));
    stream.seekTo(0);
    ASSERT_TRUE(item.holder.loadHeader(&stream));
    records = data;
  }

  static void setColour(float (&colour)[3], float value) {
    colour[0] = colour[1] = colour[2] = value;
  }

  int vertexSerial(int slot) {
    ShaderProgram& program = core.shaderManager->vertexProgram(slot);
    auto* shader = static_cast<SoftwareVertexShader9*>(program.vertexShader());
    return shader ? shader->serial() : -1;
  }
  int pixelSerial(int slot) {
    ShaderProgram& program = core.shaderManager->pixelProgram(slot);
    auto* shader = static_cast<SoftwarePixelShader9*>(program.pixelShader());
    return shader ? shader->serial() : -1;
  }

  // The transform and tint a layer has in the shader variant at W = 1024.
  std::vector<float> transformOf(Layer layer, const SceneSky& sky) const {
    switch (layer) {
      case kSky: return {3.0f, 3.0f, 0.0f, 0.0f};
      case kStars: return {7.90625f, 7.90625f, 0.0f, 0.0f};
      case kClouds:
      case kRain: return {1.0f, 1.0f, sky.cloudsOffset1(), sky.cloudsOffset2()};
      default: return {0.0f, 0.0f, 0.0f, 0.0f};
    }
  }
  std::vector<float> tintOf(Layer layer, const SkyRecord& r) const {
    const float* c = layer == kSky ? r.skyColour : layer == kStars ? r.starsColour : r.cloudsColour;
    if (layer == kNone) return {0.0f, 0.0f, 0.0f};
    return {c[0], c[1], c[2]};
  }

  static std::vector<float> read(const float* v, int n) { return std::vector<float>(v, v + n); }

  SkyResource item{"Harbor"};
  ZelkSkyDataInstance records;
};

TEST_F(SceneSkyDrawTest, TheShadedLayersFollowTheWeatherAndTheVisibleColours) {
  struct Case {
    int32_t mode, weather;
    int vertex, pixel;
    Layer layers[3];
  };
  const Case cases[] = {
      {LightSetMode_Day, SkyWeather_Clear, 20, 20, {kSky}},
      {LightSetMode_Night, SkyWeather_Clear, 20, 21, {kStars}},
      {LightSetMode_Evening, SkyWeather_Clear, 21, 22, {kSky, kStars}},
      {LightSetMode_Morning, SkyWeather_Clouds, 20, 20, {kSky}},
      {LightSetMode_Day, SkyWeather_Clouds, 21, 23, {kSky, kClouds}},
      {LightSetMode_Day, SkyWeather_Fog, 22, 25, {kSky, kStars, kClouds}},
      {LightSetMode_Night, SkyWeather_Fog, 20, 21, {kStars}},
      {LightSetMode_Night, SkyWeather_Clouds, 21, 24, {kStars, kClouds}},
      {LightSetMode_Evening, SkyWeather_Clouds, 22, 25, {kSky, kStars, kClouds}},
      {LightSetMode_Day, SkyWeather_Rain, 20, 20, {kRain}},
      {LightSetMode_Night, SkyWeather_Rain, 20, 20, {kRain}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " weather " << c.weather);
    SceneSky sky(item);
    ASSERT_TRUE(sky.setLightMode(c.mode));
    ASSERT_TRUE(sky.setWeather(c.weather));
    TimeFrame frame = frameAt(1.0);
    frame.game().delta = 10.0;
    ASSERT_TRUE(sky.update(frame));
    test::clearD3D9Calls();
    ASSERT_TRUE(sky.draw());
    ASSERT_EQ(1u, draws().size());
    const test::D3D9Draw made = draws()[0];
    EXPECT_EQ(1102u, made.primitiveCount);
    EXPECT_EQ(vertexSerial(c.vertex), made.state->vertexShader);
    EXPECT_EQ(pixelSerial(c.pixel), made.state->pixelShader);
    const SkyRecord& r = records.records[c.mode * 4 + c.weather];
    const int available = c.vertex - 19;
    for (int i = 0; i < available; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(transformOf(c.layers[i], sky),
                read(made.state->vertexConstant(sky_registers::kTransform0 + i), 4));
    }
    const int tints = c.pixel == 25 ? 3 : c.pixel >= 22 ? 2 : 1;
    for (int i = 0; i < tints; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(tintOf(c.layers[i], r), read(made.state->pixelConstant(sky_registers::kTint0 + i), 3));
    }
  }
}

TEST_F(SceneSkyDrawTest, TheDomeStandsAtTheCameraWithTheSkysStatesAndFog) {
  Scene scene("Harbor");
  setCurrentScene(&scene);
  SceneSky sky(item);
  test::clearD3D9Calls();
  ASSERT_TRUE(sky.drawShaded());
  setCurrentScene(nullptr);
  ASSERT_EQ(1u, draws().size());
  const std::shared_ptr<const platform::DeviceState> drawn = draws()[0].state;
  const platform::DeviceState& state = *drawn;
  // Without a camera the dome stays at the origin.
  EXPECT_EQ(identityMatrix().m[3][0], state.transform(D3DTS_WORLD).m[3][0]);
  EXPECT_EQ(D3DCMP_LESSEQUAL, state.renderState(D3DRS_ZFUNC));
  EXPECT_EQ(uint32_t(D3DCULL_NONE), state.renderState(D3DRS_CULLMODE));
  EXPECT_EQ(0u, state.renderState(D3DRS_ALPHATESTENABLE));
  EXPECT_EQ(0u, state.renderState(D3DRS_ALPHABLENDENABLE));
  EXPECT_EQ(1u, state.renderState(D3DRS_FOGENABLE));
  EXPECT_EQ(uint32_t(D3DFOG_EXP2), state.renderState(D3DRS_FOGTABLEMODE));
  float density = 0.0f;
  const uint32_t bits = state.renderState(D3DRS_FOGDENSITY);
  std::memcpy(&density, &bits, 4);
  EXPECT_FLOAT_EQ(0.004f, density);
  // The horizon colour of the day, 0.85 in each channel.
  EXPECT_EQ(0x00D8D8D8u, core.debugCore.clearColour);
}

TEST_F(SceneSkyDrawTest, TheDomeMovesWithTheCamera) {
  Scene scene("Harbor");
  SceneCamera camera(&scene, "eye");
  Matrix34 placement(1.0f);
  placement.t = Vector3(10.0f, 5.0f, -3.0f);
  camera.applyPose(placement, TimeFrame());
  scene.setCamera(&camera);
  setCurrentScene(&scene);
  SceneSky sky(item);
  for (bool shaded : {true, false}) {
    SCOPED_TRACE(shaded);
    test::clearD3D9Calls();
    ASSERT_TRUE(shaded ? sky.drawShaded() : sky.drawFixedFunction());
    ASSERT_EQ(1u, draws().size());
    D3DMATRIX expected = identityMatrix();
    expected.m[3][0] = 10.0f, expected.m[3][1] = 5.0f, expected.m[3][2] = -3.0f;
    const D3DMATRIX world = draws()[0].state->transform(D3DTS_WORLD);
    EXPECT_EQ(0, std::memcmp(&expected, &world, sizeof expected));
  }
  // The program's world matrix is the same translation.
  ASSERT_TRUE(sky.drawShaded());
  const std::vector<float> row = read(draws().back().state->vertexConstant(sky_registers::kWorld), 4);
  EXPECT_EQ(10.0f, row[3]);
  setCurrentScene(nullptr);
  scene.setCamera(nullptr);
}

// The sample's package has no sky textures: each layer texture a draw binds
// is asked for once, and its absence names it in the log.
TEST_F(SceneSkyDrawTest, EachDrawAsksForTheTexturesOfItsLayersOnce) {
  struct Case {
    int32_t mode, weather;
    bool shaded;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {LightSetMode_Day, SkyWeather_Clear, true, {"sky_main"}},
      {LightSetMode_Day, SkyWeather_Clouds, true, {"sky_main", "sky_clouds"}},
      {LightSetMode_Day, SkyWeather_Fog, true, {"sky_main", "sky_fog"}},
      {LightSetMode_Day, SkyWeather_Rain, true, {"sky_rain"}},
      {LightSetMode_Evening, SkyWeather_Clouds, false, {"sky_main", "sky_clouds"}},
      {LightSetMode_Night, SkyWeather_Fog, false, {"sky_main"}},
      {LightSetMode_Night, SkyWeather_Rain, false, {"sky_rain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " weather " << c.weather);
    SceneSky sky(item);
    ASSERT_TRUE(sky.setLightMode(c.mode));
    ASSERT_TRUE(sky.setWeather(c.weather));
    LogCapture log;
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_TRUE(c.shaded ? sky.drawShaded() : sky.drawFixedFunction());
    }
    for (const char* name : {"sky_main", "sky_clouds", "sky_rain", "sky_fog"}) {
      const bool wanted = std::find(c.asked.begin(), c.asked.end(), name) != c.asked.end();
      int lines = 0;
      for (const std::string& text : log.texts()) {
        if (text.find(std::string("[") + name + "]") != std::string::npos) ++lines;
      }
      EXPECT_EQ(wanted ? 1 : 0, lines) << name << testing::PrintToString(log.texts());
    }
  }
}

TEST_F(SceneSkyDrawTest, TheHorizonColourIsClampedIntoTheDebugColour) {
  SceneSky sky(item);
  ASSERT_TRUE(sky.setLightMode(LightSetMode_Evening));
  ASSERT_TRUE(sky.drawShaded());
  // 1.5, 0.7, 0.7.
  EXPECT_EQ(0x00FFB2B2u, core.debugCore.clearColour);
}

TEST_F(SceneSkyDrawTest, NothingIsDrawnWhileHiddenOrWithoutTheThreeDSky) {
  SceneSky sky(item);
  ASSERT_TRUE(sky.draw());
  ASSERT_EQ(1u, draws().size());
  test::clearD3D9Calls();
  skySettings().support3dSky = false;
  EXPECT_TRUE(sky.draw());
  skySettings().support3dSky = true;
  EXPECT_TRUE(system->dome().allocated());
  sky.setVisible(false);
  // Hiding took the dome's device buffers.
  EXPECT_FALSE(system->dome().allocated());
  EXPECT_TRUE(sky.draw());
  EXPECT_TRUE(draws().empty());
  sky.setVisible(true);
  EXPECT_TRUE(sky.draw());
  EXPECT_EQ(1u, draws().size());
}

TEST_F(SceneSkyDrawTest, ASkyWithoutDataDrawsNothing) {
  SkyResource missing("Nowhere");
  SceneSky sky(missing);
  EXPECT_FALSE(sky.drawShaded());
  EXPECT_FALSE(sky.drawFixedFunction());
  EXPECT_TRUE(draws().empty());
}

TEST_F(SceneSkyDrawTest, DetailsZeroDrawsThroughTheFixedFunctionStages) {
  g_video->profile().details = 0;
  SceneSky sky(item);
  ASSERT_TRUE(sky.draw());
  ASSERT_EQ(1u, draws().size());
  const std::shared_ptr<const platform::DeviceState> drawn = draws()[0].state;
  const platform::DeviceState& state = *drawn;
  EXPECT_EQ(0, state.vertexShader);
  EXPECT_EQ(0, state.pixelShader);
  // The day's clear sky: "sky_main" at 6144 / 1024 tinted white, lit.
  EXPECT_EQ(uint32_t(D3DTOP_MODULATE), state.stageState(0, D3DTSS_COLOROP));
  EXPECT_EQ(D3DTA_TEXTURE, state.stageState(0, D3DTSS_COLORARG1));
  EXPECT_EQ(D3DTA_TFACTOR, state.stageState(0, D3DTSS_COLORARG2));
  EXPECT_EQ(uint32_t(D3DTOP_DISABLE), state.stageState(1, D3DTSS_COLOROP));
  EXPECT_EQ(0xFFFFFFFFu, state.renderState(D3DRS_TEXTUREFACTOR));
  EXPECT_EQ(1u, state.renderState(D3DRS_LIGHTING));
  EXPECT_EQ(D3DTTFF_COUNT2, state.stageState(0, D3DTSS_TEXTURETRANSFORMFLAGS));
  EXPECT_FLOAT_EQ(6.0f, state.transform(D3DTS_TEXTURE0).m[0][0]);
  EXPECT_FLOAT_EQ(6.0f, state.transform(D3DTS_TEXTURE0).m[1][1]);
}

TEST_F(SceneSkyDrawTest, FixedFunctionStagesByLayers) {
  struct Case {
    int32_t mode, weather;
    size_t draws;
    bool skyAndStars;
    uint32_t firstArg;
    float firstScale;
  };
  const Case cases[] = {
      // Stars alone: the alpha of "sky_main" at 16192 / W, unlit.
      {LightSetMode_Night, SkyWeather_Clear, 1, false, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE,
       16192.0f / 1024.0f},
      // Sky and stars added through the temporary register.
      {LightSetMode_Evening, SkyWeather_Clear, 1, true, D3DTA_TEXTURE, 6.0f},
      // Sky, stars and clouds: that, then the clouds pass.
      {LightSetMode_Evening, SkyWeather_Clouds, 2, true, D3DTA_TEXTURE, 6.0f},
      // Stars and clouds: the stars, then the clouds pass.
      {LightSetMode_Night, SkyWeather_Clouds, 2, false, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE,
       16192.0f / 1024.0f},
      // Rain: "sky_rain" at the clouds' 2048 / W.
      {LightSetMode_Day, SkyWeather_Rain, 1, false, D3DTA_TEXTURE, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " weather " << c.weather);
    SceneSky sky(item);
    ASSERT_TRUE(sky.setLightMode(c.mode));
    ASSERT_TRUE(sky.setWeather(c.weather));
    TimeFrame frame = frameAt(1.0);
    frame.game().delta = 10.0;
    ASSERT_TRUE(sky.update(frame));
    test::clearD3D9Calls();
    ASSERT_TRUE(sky.drawFixedFunction());
    const std::vector<test::D3D9Draw> made = draws();
    ASSERT_EQ(c.draws, made.size());
    const platform::DeviceState& first = *made[0].state;
    const SkyRecord& r = records.records[c.mode * 4 + c.weather];
    EXPECT_EQ(c.firstArg, first.stageState(0, D3DTSS_COLORARG1));
    EXPECT_FLOAT_EQ(c.firstScale, first.transform(D3DTS_TEXTURE0).m[0][0]);
    if (c.skyAndStars) {
      EXPECT_EQ(D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, first.stageState(1, D3DTSS_COLORARG1));
      EXPECT_EQ(D3DTA_DIFFUSE, first.stageState(1, D3DTSS_COLORARG2));
      EXPECT_EQ(D3DTA_TEMP, first.stageState(1, D3DTSS_RESULTARG));
      EXPECT_FLOAT_EQ(16192.0f / 1024.0f, first.transform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + 1)).m[0][0]);
      EXPECT_EQ(uint32_t(D3DTOP_ADD), first.stageState(2, D3DTSS_COLOROP));
      EXPECT_EQ(D3DTA_CURRENT, first.stageState(2, D3DTSS_COLORARG1));
      EXPECT_EQ(D3DTA_TEMP, first.stageState(2, D3DTSS_COLORARG2));
      EXPECT_EQ(uint32_t(D3DTOP_DISABLE), first.stageState(3, D3DTSS_COLOROP));
      EXPECT_EQ(1u, first.renderState(D3DRS_LIGHTING));
      const uint32_t stars = 0xFF000000u | (uint32_t(r.starsColour[0] * 255.0f) << 16) |
                             (uint32_t(r.starsColour[1] * 255.0f) << 8) |
                             uint32_t(r.starsColour[2] * 255.0f);
      EXPECT_EQ(stars, first.renderState(D3DRS_AMBIENT));
    } else {
      EXPECT_EQ(uint32_t(D3DTOP_DISABLE), first.stageState(1, D3DTSS_COLOROP));
      EXPECT_EQ(0u, first.renderState(D3DRS_LIGHTING));
    }
    if (c.draws == 2) {
      const platform::DeviceState& clouds = *made[1].state;
      EXPECT_EQ(D3DTA_TEXTURE, clouds.stageState(0, D3DTSS_COLORARG1));
      EXPECT_EQ(D3DTA_TFACTOR, clouds.stageState(0, D3DTSS_COLORARG2));
      EXPECT_EQ(uint32_t(D3DTOP_SELECTARG1), clouds.stageState(0, D3DTSS_ALPHAOP));
      EXPECT_EQ(uint32_t(D3DTOP_DISABLE), clouds.stageState(1, D3DTSS_COLOROP));
      EXPECT_EQ(0u, clouds.renderState(D3DRS_LIGHTING));
      const D3DMATRIX& t = clouds.transform(D3DTS_TEXTURE0);
      EXPECT_FLOAT_EQ(2.0f, t.m[0][0]);
      EXPECT_FLOAT_EQ(sky.cloudsOffset1(), t.m[2][0]);
      EXPECT_FLOAT_EQ(sky.cloudsOffset2(), t.m[2][1]);
    }
    for (const test::D3D9Draw& d : made) {
      EXPECT_EQ(D3DCMP_LESSEQUAL, d.state->renderState(D3DRS_ZFUNC));
      EXPECT_EQ(0u, d.state->renderState(D3DRS_ALPHABLENDENABLE));
      EXPECT_EQ(uint32_t(D3DFOG_EXP2), d.state->renderState(D3DRS_FOGTABLEMODE));
    }
  }
}

}  // namespace
