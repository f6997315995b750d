// The readers of the model settings and the action point settings.
#include "objects/model_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

// Each row ties a field to its section, key and default. The constructor and the loader both build
// this table, so the two share one list. The number and bool fields have no initializers of their
// own: a new field without a row here would start with an indeterminate value. The rows keep
// pointers into `s`, so the table must not outlive it.
SettingTable modelTable(ModelSettings& s) {
  return {{"character", {{&s.interestDistance, "interest_distance", 4.0f}}},
          // No content model is singled out unless the options name one.
          {"debug", {{&s.debugModelName, "debug_model_name", ""}}},
          {"render_ffp", {{&s.maxFfpModelLights, "max_ffp_model_lights", 4}}},
          {"render",
           {{&s.enableLod1Footsteps, "enable_lod1_footsteps", true},
            {&s.enableLod1Sounds, "enable_lod1_sounds", false},
            {&s.enableLod1Particles, "enable_lod1_particles", false},
            {&s.enableLod2Footsteps, "enable_lod2_footsteps", false},
            {&s.enableLod2Sounds, "enable_lod2_sounds", false},
            {&s.enableLod2Particles, "enable_lod2_particles", false},
            {&s.maxFootstepsParticlesDistance, "max_footsteps_particles_distance", 30.0f},
            {&s.lightAreaTestSphereRadius, "lightarea_test_shere_radius", 1.0f}}},
          {"render_ffp",
           {{&s.enableFfpAnimationLodUpdate, "enable_ffp_animation_lod_update", false},
            {&s.ffpAnimationLodUpdatePeriod[0], "ffp_animation_lod_update_period[0]", 1},
            {&s.ffpAnimationLodUpdatePeriod[1], "ffp_animation_lod_update_period[1]", 2},
            {&s.ffpAnimationLodUpdatePeriod[2], "ffp_animation_lod_update_period[2]", 4}}}};
}

SettingTable modelActionTable(ModelActionSettings& s) {
  // The rows follow the index order of `ranges`, which is not uniform: 3d puts the maximum first
  // (0, then 1), 2d the minimum first (2, then 3).
  return {{"action",
           {{&s.rayInvisible, "ray_invisible", false},
            {&s.ranges[0], "ranges[ModelActionItemData_max_range_3d]", 0.0f},
            {&s.ranges[1], "ranges[ModelActionItemData_min_range_3d]", 0.0f},
            {&s.ranges[2], "ranges[ModelActionItemData_min_range_2d]", 0.0f},
            {&s.ranges[3], "ranges[ModelActionItemData_max_range_2d]", 0.0f},
            {&s.ranges[4], "ranges[ModelActionItemData_min_size_2d]", 32.0f}}}};
}

}  // namespace

ModelSettings::ModelSettings() { setSettingDefaults(modelTable(*this)); }

ModelActionSettings::ModelActionSettings() { setSettingDefaults(modelActionTable(*this)); }

ModelSettings& modelSettings() {
  // Built at the first call, so the defaults are in place even if nothing has been loaded.
  static ModelSettings settings;
  return settings;
}

ModelActionSettings& modelActionSettings() {
  static ModelActionSettings settings;
  return settings;
}

void loadModelSettings() {
  // Without a configuration store the settings keep the values they have.
  if (g_config) readSettingTable(*g_config, modelTable(modelSettings()));
}

void loadModelActionSettings() {
  if (g_config) readSettingTable(*g_config, modelActionTable(modelActionSettings()));
}
