// Particle layers for tests and benchmarks: a looping layer whose curves are
// flat, so that its particles live 100 s at size 1.
#pragma once

#include <memory>
#include <string>

#include "objects/zelk_particle_data.h"

namespace particle_layers {

inline void fillCurve(ParticleCurve& curve, double value) {
  for (double& s : curve.samples) s = value;
}

inline std::unique_ptr<ParticleLayerData> makeLooping(const std::string& name,
                                                      int maximumParticles) {
  auto layer = std::make_unique<ParticleLayerData>();
  layer->emitter.name = name;
  layer->label = name;
  layer->emitter.period = 1.0f;
  layer->emitter.loop = 1;
  fillCurve(layer->emitter.lifetimeLow, 100.0);
  fillCurve(layer->emitter.lifetimeHigh, 100.0);
  fillCurve(layer->emitter.sizeScaleLow, 1.0);
  fillCurve(layer->emitter.sizeScaleHigh, 1.0);
  for (int c : {ParticleLifeCurve_Size, ParticleLifeCurve_Red, ParticleLifeCurve_Green,
                ParticleLifeCurve_Blue, ParticleLifeCurve_Alpha}) {
    fillCurve(layer->particles.lifeCurves[c], 1.0);
  }
  for (float& m : layer->colourMultiplier) m = 1.0f;
  layer->timeScale = 1.0f;
  layer->scale = 1.0f;
  layer->maximumParticles = maximumParticles;
  return layer;
}

}  // namespace particle_layers
