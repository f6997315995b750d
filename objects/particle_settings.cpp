// The reader of the particle settings.
#include "objects/particle_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

// The pre-simulation's rate, kept as its step period; a rate below 1 (or
// no number at all, which would leave the pre-simulation without steps)
// counts as 1.
double keepStepPeriod(float fps, const SettingRow&) {
  if (!(fps >= 1.0f)) fps = 1.0f;
  return 1.0 / double(fps);
}

SettingTable particleTable(ParticleSettings& s) {
  return {{"particle",
           {{&s.minParticleAabbSize, "min_particle_aabb_size", 0.05f},
            {&s.maxParticleLayerPointsCount, "max_particle_layer_points_count", 3000},
            {&s.bgParticleSimulationPeriod, "bg_particle_simulation_fps", 20.0f, keepStepPeriod}}},
          {"debug",
           {{&s.debugParticleName, "debug_particle_name", ""},
            {&s.disableParticleUpdate, "disable_particle_update", false},
            {&s.disableParticleRender, "disable_particle_render", false}}}};
}

}  // namespace

ParticleSettings::ParticleSettings() { setSettingDefaults(particleTable(*this)); }

ParticleSettings& particleSettings() {
  static ParticleSettings settings;
  return settings;
}

void loadParticleSettings() {
  if (g_config) readSettingTable(*g_config, particleTable(particleSettings()));
}
