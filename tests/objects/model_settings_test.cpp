// The model and action point settings: the values of the options where
// they are given, the defaults where not; each new model reads its look
// distance.
#include <gtest/gtest.h>

#include "core/config_store.h"
#include "objects/model_settings.h"
#include "tests/objects/model_fixture.h"

namespace {

class ModelSettingsTest : public ModelTest {
 protected:
  // The initializer keeps the previous store before the body points g_config at this test's own.
  // The destructor puts it back while config still exists, so the global is not left pointing at a
  // destroyed member.
  ModelSettingsTest() : saved(g_config) { g_config = &config; }
  ~ModelSettingsTest() override {
    g_config = saved;
    // These settings are global, so values loaded by a test are put back to the defaults for the
    // next one.
    modelSettings() = ModelSettings();
    modelActionSettings() = ModelActionSettings();
  }
  ConfigStore config;
  ConfigStore* saved;
};

TEST_F(ModelSettingsTest, DefaultsWithoutOptions) {
  // Other values go in first, so that finding 4 and 32 afterwards shows that the loaders write the
  // defaults instead of leaving absent options untouched.
  modelSettings().maxFfpModelLights = 9;
  modelActionSettings().ranges[4] = 1.0f;
  loadModelSettings();
  loadModelActionSettings();
  const ModelSettings& s = modelSettings();
  EXPECT_FLOAT_EQ(4.0f, s.interestDistance);
  EXPECT_EQ(4, s.maxFfpModelLights);
  EXPECT_TRUE(s.enableLod1Footsteps);
  EXPECT_FALSE(s.enableLod2Particles);
  EXPECT_FLOAT_EQ(30.0f, s.maxFootstepsParticlesDistance);
  EXPECT_FLOAT_EQ(1.0f, s.lightAreaTestSphereRadius);
  EXPECT_EQ(4, s.ffpAnimationLodUpdatePeriod[2]);
  EXPECT_FALSE(modelActionSettings().rayInvisible);
  EXPECT_FLOAT_EQ(32.0f, modelActionSettings().ranges[4]);
  EXPECT_FLOAT_EQ(0.0f, modelActionSettings().ranges[0]);
}

TEST_F(ModelSettingsTest, OptionsAreRead) {
  // The keys are matched as spelled here, lightarea_test_shere_radius included. The range is
  // addressed by name, and ModelActionItemData_max_range_2d lands in ranges[3].
  config.parseText({"[character]", "interest_distance = 6.5", "[render_ffp]",
                    "max_ffp_model_lights = 2", "ffp_animation_lod_update_period[1] = 3",
                    "enable_ffp_animation_lod_update = yes", "[render]",
                    "enable_lod1_footsteps = no", "lightarea_test_shere_radius = 2.5", "[action]",
                    "ray_invisible = yes", "ranges[ModelActionItemData_max_range_2d] = 12"},
                   false, false);
  loadModelSettings();
  loadModelActionSettings();
  const ModelSettings& s = modelSettings();
  EXPECT_FLOAT_EQ(6.5f, s.interestDistance);
  EXPECT_EQ(2, s.maxFfpModelLights);
  EXPECT_EQ(3, s.ffpAnimationLodUpdatePeriod[1]);
  EXPECT_TRUE(s.enableFfpAnimationLodUpdate);
  EXPECT_FALSE(s.enableLod1Footsteps);
  EXPECT_FLOAT_EQ(2.5f, s.lightAreaTestSphereRadius);
  EXPECT_TRUE(modelActionSettings().rayInvisible);
  EXPECT_FLOAT_EQ(12.0f, modelActionSettings().ranges[3]);
  // A new model takes its look distance from the options.
  ModelResource& r = resource("crate", {"box"});
  // Has to come after loadModelSettings(), because the model reads the distance when it is made.
  EXPECT_FLOAT_EQ(6.5f, model(r, "crate_1")->lookDistance);
}

}  // namespace
