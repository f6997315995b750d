// The readers of the model settings and the action point settings.
#include "objects/model_settings.h"

#include "core/config_store.h"

ModelSettings& modelSettings() {
  static ModelSettings settings;
  return settings;
}

ModelActionSettings& modelActionSettings() {
  static ModelActionSettings settings;
  return settings;
}

void loadModelSettings() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  ModelSettings& s = modelSettings();
  s.interestDistance = c.readFloat("character", "interest_distance", 4.0f);
  // No content model is singled out unless the options name one.
  s.debugModelName = c.readString("debug", "debug_model_name", "");
  s.maxFfpModelLights = c.readInt("render_ffp", "max_ffp_model_lights", 4);
  s.enableLod1Footsteps = c.readBool("render", "enable_lod1_footsteps", true);
  s.enableLod1Sounds = c.readBool("render", "enable_lod1_sounds", false);
  s.enableLod1Particles = c.readBool("render", "enable_lod1_particles", false);
  s.enableLod2Footsteps = c.readBool("render", "enable_lod2_footsteps", false);
  s.enableLod2Sounds = c.readBool("render", "enable_lod2_sounds", false);
  s.enableLod2Particles = c.readBool("render", "enable_lod2_particles", false);
  s.maxFootstepsParticlesDistance = c.readFloat("render", "max_footsteps_particles_distance", 30.0f);
  s.lightAreaTestSphereRadius = c.readFloat("render", "lightarea_test_shere_radius", 1.0f);
  s.enableFfpAnimationLodUpdate = c.readBool("render_ffp", "enable_ffp_animation_lod_update", false);
  s.ffpAnimationLodUpdatePeriod[0] = c.readInt("render_ffp", "ffp_animation_lod_update_period[0]", 1);
  s.ffpAnimationLodUpdatePeriod[1] = c.readInt("render_ffp", "ffp_animation_lod_update_period[1]", 2);
  s.ffpAnimationLodUpdatePeriod[2] = c.readInt("render_ffp", "ffp_animation_lod_update_period[2]", 4);
}

void loadModelActionSettings() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  ModelActionSettings& s = modelActionSettings();
  s.rayInvisible = c.readBool("action", "ray_invisible", false);
  s.ranges[0] = c.readFloat("action", "ranges[ModelActionItemData_max_range_3d]", 0.0f);
  s.ranges[1] = c.readFloat("action", "ranges[ModelActionItemData_min_range_3d]", 0.0f);
  s.ranges[2] = c.readFloat("action", "ranges[ModelActionItemData_min_range_2d]", 0.0f);
  s.ranges[3] = c.readFloat("action", "ranges[ModelActionItemData_max_range_2d]", 0.0f);
  s.ranges[4] = c.readFloat("action", "ranges[ModelActionItemData_min_size_2d]", 32.0f);
}
