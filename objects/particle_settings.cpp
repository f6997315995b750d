// The reader of the particle settings.
#include "objects/particle_settings.h"

#include "core/config_store.h"

ParticleSettings& particleSettings() {
  static ParticleSettings settings;
  return settings;
}

void loadParticleSettings() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  ParticleSettings& s = particleSettings();
  s.minParticleAabbSize = c.readFloat("particle", "min_particle_aabb_size", 0.05f);
  s.maxParticleLayerPointsCount = c.readInt("particle", "max_particle_layer_points_count", 3000);
  float fps = c.readFloat("particle", "bg_particle_simulation_fps", 20.0f);
  // Also catches a NaN, which would leave the pre-simulation without steps.
  if (!(fps >= 1.0f)) fps = 1.0f;
  s.bgParticleSimulationPeriod = 1.0 / double(fps);
  s.debugParticleName = c.readString("debug", "debug_particle_name", "");
  s.disableParticleUpdate = c.readBool("debug", "disable_particle_update", false);
  s.disableParticleRender = c.readBool("debug", "disable_particle_render", false);
}
