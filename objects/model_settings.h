// The settings of models and of their action points (sections character,
// debug, render, render_ffp and action), read at the configuration pass.
#pragma once

#include <cstdint>
#include <string>

// The model settings; each new model takes its look distance from here.
struct ModelSettings {
  // Every setting at its code default (the rows of the reader).
  ModelSettings();

  float interestDistance;
  std::string debugModelName;
  int32_t maxFfpModelLights;
  bool enableLod1Footsteps;
  bool enableLod1Sounds;
  bool enableLod1Particles;
  bool enableLod2Footsteps;
  bool enableLod2Sounds;
  bool enableLod2Particles;
  float maxFootstepsParticlesDistance;
  float lightAreaTestSphereRadius;
  bool enableFfpAnimationLodUpdate;
  int32_t ffpAnimationLodUpdatePeriod[3];
};

// The action point settings of the configuration pass; the ranges are the
// default ranges of action items, by `ModelActionItemData` range index
// (max 3d, min 3d, min 2d, max 2d, min size 2d).
struct ModelActionSettings {
  // Every setting at its code default (the rows of the reader).
  ModelActionSettings();

  bool rayInvisible;
  float ranges[5];
};

ModelSettings& modelSettings();
ModelActionSettings& modelActionSettings();
void loadModelSettings();
void loadModelActionSettings();
