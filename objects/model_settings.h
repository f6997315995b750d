// The settings of models and of their action points (sections character,
// debug, render, render_ffp and action), read at the configuration pass.
#pragma once

#include <cstdint>
#include <string>

// The model settings; each new model takes its look distance from here.
struct ModelSettings {
  float interestDistance = 4.0f;
  std::string debugModelName;
  int32_t maxFfpModelLights = 4;
  bool enableLod1Footsteps = true;
  bool enableLod1Sounds = false;
  bool enableLod1Particles = false;
  bool enableLod2Footsteps = false;
  bool enableLod2Sounds = false;
  bool enableLod2Particles = false;
  float maxFootstepsParticlesDistance = 30.0f;
  float lightAreaTestSphereRadius = 1.0f;
  bool enableFfpAnimationLodUpdate = false;
  int32_t ffpAnimationLodUpdatePeriod[3] = {1, 2, 4};
};

// The action point settings of the configuration pass; the ranges are the
// default ranges of action items, by `ModelActionItemData` range index
// (max 3d, min 3d, min 2d, max 2d, min size 2d).
struct ModelActionSettings {
  bool rayInvisible = false;
  float ranges[5] = {0.0f, 0.0f, 0.0f, 0.0f, 32.0f};
};

ModelSettings& modelSettings();
ModelActionSettings& modelActionSettings();
void loadModelSettings();
void loadModelActionSettings();
