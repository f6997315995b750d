// The particle settings (sections particle and debug), read at the
// configuration pass; the layers read them at every update.
#pragma once

#include <cstdint>
#include <string>

struct ParticleSettings {
  // Half size of an empty layer's bounds and of particles whose size is
  // unusable.
  float minParticleAabbSize = 0.05f;
  // Upper limit of living particles per layer.
  int32_t maxParticleLayerPointsCount = 3000;
  // Kept as the step period 1 / fps (fps below 1 counts as 1).
  double bgParticleSimulationPeriod = 1.0 / 20.0;
  // Read for the debug tools; no particle code consults them.
  std::string debugParticleName;
  bool disableParticleUpdate = false;
  bool disableParticleRender = false;
};

ParticleSettings& particleSettings();
void loadParticleSettings();
