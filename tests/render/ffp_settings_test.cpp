// The "render_ffp" settings: their code defaults and their reading by the
// render settings reader at every configuration pass.
#include "render/ffp_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "render/render_settings.h"
#include "tests/support/test_support.h"

namespace {

// Runs a full render settings pass and checks what lands in the shared settings object that
// ffpSettings() returns. The fixture points g_config at its own store, a test adds lines with
// set() before the pass, and loadRenderSettings() then reads that store. The destructor clears the
// pointer and puts fresh values in both settings objects, so nothing carries over to the next
// test.
class FfpSettingsTest : public ::testing::Test {
 protected:
  FfpSettingsTest() {
    config.loadDefaults();
    g_config = &config;
  }
  ~FfpSettingsTest() override {
    g_config = nullptr;
    ffpSettings() = FfpSettings();
    renderSettings() = RenderSettings();
  }
  // Puts the section header in front, so callers pass bare "key = value" lines.
  void set(const std::vector<std::string>& lines) {
    std::vector<std::string> text{"[render_ffp]"};
    text.insert(text.end(), lines.begin(), lines.end());
    config.parseText(text, true, false);
  }

  LogCapture log;
  ConfigStore config;
};

TEST_F(FfpSettingsTest, MissingKeysTakeTheCodeDefaults) {
  // Values left from an earlier pass do not survive a pass without keys.
  FfpSettings& s = ffpSettings();
  s.waveScale[1] = 9.0f;
  s.waveSpeedY[2] = 9.0f;
  s.blendBase = 9.0f;
  // Both flags get the opposite of the default checked below, so a pass that left them alone would
  // fail.
  s.disableWaterLightpass = false;
  s.disableOverlayRender = true;
  loadRenderSettings();
  // Entry i belongs to the key ending in i: without "ffp_water_wave_speedX1", waveSpeedX[1]
  // becomes -0.1.
  const float scales[3] = {1.0f, 0.75f, 0.5f};
  const float speedX[3] = {0.1f, -0.1f, 0.015f};
  const float speedY[3] = {-0.05f, 0.1f, -0.005f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(scales[i], s.waveScale[i]) << i;
    EXPECT_FLOAT_EQ(speedX[i], s.waveSpeedX[i]) << i;
    EXPECT_FLOAT_EQ(speedY[i], s.waveSpeedY[i]) << i;
  }
  EXPECT_FLOAT_EQ(4.0f, s.blendSpeed);
  EXPECT_FLOAT_EQ(0.1f, s.blendAmp);
  EXPECT_FLOAT_EQ(0.5f, s.blendBase);
  EXPECT_FALSE(s.disableOverlayRender);
  EXPECT_FALSE(s.disableLighting);
  EXPECT_FALSE(s.disableWaterAmbient);
  EXPECT_TRUE(s.disableWaterLightpass);
}

// The numbers run from 2 to 13 without a repeat, so two swapped keys would show. "4,5" checks that
// a decimal comma reads as 4.5. The four flags use different words, and each ends up opposite to
// its default.
TEST_F(FfpSettingsTest, TheRenderReaderReadsEveryKeyAtItsPlace) {
  set({"ffp_water_wave_scale0 = 2", "ffp_water_wave_scale1 = 3", "ffp_water_wave_scale2 = 4,5",
       "ffp_water_wave_speedX0 = 5", "ffp_water_wave_speedY0 = 6", "ffp_water_wave_speedX1 = 7",
       "ffp_water_wave_speedY1 = 8", "ffp_water_wave_speedX2 = 9", "ffp_water_wave_speedY2 = 10",
       "ffp_water_wave_blend_speed = 11", "ffp_water_wave_blend_amp = 12",
       "ffp_water_wave_blend_base = 13", "ffp_disable_overlay_render = yes",
       "ffp_disable_lighting = on", "ffp_disable_water_ambient = true",
       "ffp_disable_water_lightpass = no"});
  std::vector<std::string> readers;
  setRenderSettingsReaderTrace([&](const char* name) { readers.push_back(name); });
  loadRenderSettings();
  // The lambda holds a reference to the local list, so it is removed before any ASSERT can leave
  // the test early.
  setRenderSettingsReaderTrace(nullptr);
  // After the sky settings, before the render-cache settings.
  const auto at = std::find(readers.begin(), readers.end(), "readFfpSettings");
  // Both neighbours must exist before at - 1 and at + 1 are dereferenced.
  ASSERT_TRUE(at != readers.end() && at != readers.begin() && at + 1 != readers.end());
  EXPECT_EQ("readSkySettings", *(at - 1));
  EXPECT_EQ("readRenderCacheSettings", *(at + 1));

  const FfpSettings& s = ffpSettings();
  EXPECT_FLOAT_EQ(2.0f, s.waveScale[0]);
  EXPECT_FLOAT_EQ(3.0f, s.waveScale[1]);
  EXPECT_FLOAT_EQ(4.5f, s.waveScale[2]);
  EXPECT_FLOAT_EQ(5.0f, s.waveSpeedX[0]);
  EXPECT_FLOAT_EQ(6.0f, s.waveSpeedY[0]);
  EXPECT_FLOAT_EQ(7.0f, s.waveSpeedX[1]);
  EXPECT_FLOAT_EQ(8.0f, s.waveSpeedY[1]);
  EXPECT_FLOAT_EQ(9.0f, s.waveSpeedX[2]);
  EXPECT_FLOAT_EQ(10.0f, s.waveSpeedY[2]);
  EXPECT_FLOAT_EQ(11.0f, s.blendSpeed);
  EXPECT_FLOAT_EQ(12.0f, s.blendAmp);
  EXPECT_FLOAT_EQ(13.0f, s.blendBase);
  EXPECT_TRUE(s.disableOverlayRender);
  EXPECT_TRUE(s.disableLighting);
  EXPECT_TRUE(s.disableWaterAmbient);
  EXPECT_FALSE(s.disableWaterLightpass);
}

}  // namespace
