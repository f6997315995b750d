// The particle settings (sections particle and debug), read at the
// configuration pass; the layers read them at every update.
#pragma once

#include <cstdint>
#include <string>

struct ParticleSettings {
  // Every setting at its code default (the rows of the reader).
  ParticleSettings();

  // Half size of an empty layer's bounds and of particles whose size is
  // unusable.
  float minParticleAabbSize;
  // Upper limit of living particles per layer.
  int32_t maxParticleLayerPointsCount;
  // Kept as the step period 1 / fps (fps below 1 counts as 1).
  double bgParticleSimulationPeriod;
  // Read for the debug tools; no particle code consults them.
  std::string debugParticleName;
  bool disableParticleUpdate;
  bool disableParticleRender;
};

ParticleSettings& particleSettings();
void loadParticleSettings();
