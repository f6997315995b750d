// The particle settings: code defaults without options, the options where
// given, and the pre-simulation rate kept as a period of at least a second.
#include "objects/particle_settings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/config_store.h"

namespace {

// Runs loadParticleSettings() against a private ConfigStore and checks what it leaves in the
// shared particleSettings() object. The fixture points g_config at its own store before each test
// body, then restores the old pointer and resets the settings, so options do not leak into later
// tests.
class ParticleSettingsTest : public ::testing::Test {
 protected:
  ParticleSettingsTest() : saved(g_config) { g_config = &config; }
  ~ParticleSettingsTest() override {
    g_config = saved;
    particleSettings() = ParticleSettings();
  }
  ConfigStore config;
  ConfigStore* saved;
};

TEST_F(ParticleSettingsTest, DefaultsWithoutOptions) {
  // A value other than the default is planted first, so the 3000 below shows that loading writes
  // the default over it.
  particleSettings().maxParticleLayerPointsCount = 1;
  loadParticleSettings();
  const ParticleSettings& s = particleSettings();
  EXPECT_FLOAT_EQ(0.05f, s.minParticleAabbSize);
  EXPECT_EQ(3000, s.maxParticleLayerPointsCount);
  EXPECT_DOUBLE_EQ(1.0 / 20.0, s.bgParticleSimulationPeriod);
  EXPECT_EQ("", s.debugParticleName);
  EXPECT_FALSE(s.disableParticleUpdate);
  EXPECT_FALSE(s.disableParticleRender);
}

TEST_F(ParticleSettingsTest, OptionsAreRead) {
  // The decimal comma of "0,5" reads as 0.5, and the rate 40 is kept as its period, 1/40 = 0.025.
  config.parseText({"[particle]", "min_particle_aabb_size = 0,5",
                    "max_particle_layer_points_count = 12", "bg_particle_simulation_fps = 40",
                    "[debug]", "debug_particle_name = fire", "disable_particle_render = yes"},
                   false, false);
  loadParticleSettings();
  const ParticleSettings& s = particleSettings();
  EXPECT_FLOAT_EQ(0.5f, s.minParticleAabbSize);
  EXPECT_EQ(12, s.maxParticleLayerPointsCount);
  EXPECT_DOUBLE_EQ(1.0 / 40.0, s.bgParticleSimulationPeriod);
  EXPECT_EQ("fire", s.debugParticleName);
  EXPECT_TRUE(s.disableParticleRender);
}

TEST_F(ParticleSettingsTest, SimulationRateBelowOneCountsAsOne) {
  // Each of these rates is taken as 1, giving a period of 1/1; zero taken as it stands would have
  // no finite period.
  for (const char* fps : {"0", "-3", "0.5"}) {
    SCOPED_TRACE(fps);
    config.parseText({"[particle]", std::string("bg_particle_simulation_fps = ") + fps}, true,
                     false);
    loadParticleSettings();
    EXPECT_DOUBLE_EQ(1.0, particleSettings().bgParticleSimulationPeriod);
  }
}

}  // namespace
