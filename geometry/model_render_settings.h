// The model instancing setting (section render), read at every
// configuration pass.
#pragma once

struct ModelRenderSettings {
  // Every setting at its code default (the rows of the reader).
  ModelRenderSettings();

  // Models of one key wait in a mesh's pending list until this many can
  // share a group; negative switches instancing off.
  int minInstancesPerGroup;
};

ModelRenderSettings& modelRenderSettings();

void loadModelRenderSettings();
